// What a screen reader finds in the windows, read through Qt's accessibility
// interfaces in the process: the same tree the AT-SPI bridge hands on
// (tests/a11y drives it through AT-SPI from outside).
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/list_view.h"
#include "app/main_window.h"
#include "app/search_window.h"
#include "app/widget_text.h"
#include "app_fixture.h"
#include "text/codepage.h"

namespace varnel::test {
namespace {

using app::MainWindow;
using app::SearchWindow;

QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Role and name of each child, in order.
std::vector<std::pair<QAccessible::Role, QString>> childrenOf(QAccessibleInterface* node) {
    std::vector<std::pair<QAccessible::Role, QString>> found;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        found.emplace_back(child->role(), child->text(QAccessible::Name));
    }
    return found;
}

QString name(QObject* object) { return accessible(object)->text(QAccessible::Name); }

class AccessibilityTest : public AppTest {};

TEST_F(AccessibilityTest, MainWindowIsAFrameOfNamedControls) {
    MainWindow window(catalogue(), context());
    window.start();
    ASSERT_TRUE(waitIdle(window));
    QAccessibleInterface* frame = accessible(&window);
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name), QString::fromUtf8("Varnel小说阅读软件"));
    using R = QAccessible::Role;
    const std::vector<std::pair<R, QString>> expected{
        {R::Button, QString::fromUtf8("最新更新")}, {R::Button, QString::fromUtf8("小说排行榜")},
        {R::Button, QString::fromUtf8("搜索小说")}, {R::Button, QString::fromUtf8("下一页")},
        {R::Button, QString::fromUtf8("上一页")},   {R::Table, QString::fromUtf8("排行榜第 1 页")}};
    EXPECT_EQ(childrenOf(frame), expected);
    EXPECT_TRUE(accessible(window.previousButton())->state().disabled);
}

TEST_F(AccessibilityTest, SearchWindowNamesTheKeywordBoxByItsLabelAndThePageNumberAsPages) {
    SearchWindow window(catalogue(), desktop);
    window.show();
    QAccessibleInterface* frame = accessible(&window);
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name), QString::fromUtf8("Varnel小说搜索"));
    using R = QAccessible::Role;
    const std::vector<std::pair<R, QString>> expected{
        {R::StaticText, QString::fromUtf8("页数")},
        {R::StaticText, QString::fromUtf8("页数：")},
        {R::Button, QString::fromUtf8("上一页")},
        {R::Button, QString::fromUtf8("下一页")},
        {R::Table, QString::fromUtf8("搜索结果")},
        {R::Button, QString::fromUtf8("搜索小说")},
        {R::EditableText, QString::fromUtf8("小说名：")},
        {R::StaticText, QString::fromUtf8("小说名：")}};
    EXPECT_EQ(childrenOf(frame), expected);

    const auto labels = accessible(window.keywordEdit())->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first().first->object(),
              window.findChild<QLabel*>(QString::fromUtf8("标签1")));

    // The page label reads its number as text, named by what it counts.
    QAccessibleInterface* page = accessible(window.pageLabel());
    ASSERT_NE(page->textInterface(), nullptr);
    EXPECT_EQ(page->textInterface()->characterCount(), 0);
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(page->text(QAccessible::Name), QString::fromUtf8("页数"));
    EXPECT_EQ(page->textInterface()->text(0, page->textInterface()->characterCount()),
              QStringLiteral("2"));
}

// The table holds the cells the user sees, header first, row by row; the
// address column, out of sight, is nowhere in it.
TEST_F(AccessibilityTest, ListIsATableOfTheCellsShownWithoutTheAddresses) {
    MainWindow window(catalogue(), context());
    window.start();
    ASSERT_TRUE(waitIdle(window));
    app::ListView* list = window.novelList();
    ASSERT_EQ(list->rowCount(), 3);
    QAccessibleInterface* table = accessible(list);
    ASSERT_NE(table->tableInterface(), nullptr);
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_EQ(cells->columnCount(), 4);
    ASSERT_EQ(cells->rowCount(), 3);
    ASSERT_EQ(table->childCount(), 4 * (3 + 1));
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(table->child(c)->role(), QAccessible::ColumnHeader);
        const QString header = list->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(table->child(c)->text(QAccessible::Name), header);
        EXPECT_EQ(cells->columnDescription(c), header);
    }
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            QAccessibleInterface* cell = cells->cellAt(r, c);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->role(), QAccessible::Cell);
            EXPECT_EQ(cell->text(QAccessible::Name), app::toQString(list->cellText(r, c)));
            ASSERT_NE(cell->tableCellInterface(), nullptr);
            EXPECT_EQ(cell->tableCellInterface()->rowIndex(), r);
            EXPECT_EQ(cell->tableCellInterface()->columnIndex(), c);
            EXPECT_EQ(cell->tableCellInterface()->columnHeaderCells().value(0), table->child(c));
            EXPECT_EQ(table->child(table->indexOfChild(cell)), cell);
            EXPECT_EQ(cell->parent(), table);
        }
    }
    for (int i = 0; i < table->childCount(); ++i) {
        EXPECT_FALSE(table->child(i)->text(QAccessible::Name).startsWith(app::toQString(base())))
            << i;
    }
    // A point on a cell finds that cell; one under the last row, nothing.
    QAccessibleInterface* title = cells->cellAt(1, 0);
    EXPECT_EQ(table->childAt(title->rect().center().x(), title->rect().center().y()), title);
    const QRect last = list->rowRect(2);
    const QPoint below = list->viewport()->mapToGlobal(QPoint(last.left() + 5, last.bottom() + 20));
    EXPECT_EQ(table->childAt(below.x(), below.y()), nullptr);
    // Selecting a row through the table selects it in the list.
    EXPECT_TRUE(cells->selectRow(2));
    EXPECT_EQ(list->selectedRow(), 2);
    EXPECT_EQ(cells->selectedRows(), QList<int>{2});
    EXPECT_TRUE(cells->cellAt(2, 3)->tableCellInterface()->isSelected());
}

// The list's name says which page it shows, once that page is in, and the
// notice of a page that failed stands among the window's controls.
// A list with no rows yet still has its column headers.
TEST_F(AccessibilityTest, AnEmptyListStillHasItsColumnHeaders) {
    SearchWindow window(catalogue(), desktop);
    window.show();
    QAccessibleInterface* table = accessible(window.resultList());
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->rowCount(), 0);
    ASSERT_EQ(cells->columnCount(), 2);
    ASSERT_EQ(table->childCount(), 2);
    const char* titles[] = {"书名", "作者"};
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(table->child(c)->role(), QAccessible::ColumnHeader);
        EXPECT_EQ(table->child(c)->text(QAccessible::Name), QString::fromUtf8(titles[c]));
        EXPECT_EQ(cells->columnDescription(c), QString::fromUtf8(titles[c]));
    }
}

TEST_F(AccessibilityTest, ListNameFollowsThePageAndTheNoticeIsInTheTree) {
    MainWindow window(catalogue(), context());
    window.start();
    ASSERT_TRUE(waitIdle(window));
    app::ListView* list = window.novelList();
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(name(list), QString::fromUtf8("排行榜第 2 页"));
    QTest::mouseClick(window.latestButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(name(list), QString::fromUtf8("最新更新"));
    QTest::mouseClick(window.rankingButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(name(list), QString::fromUtf8("排行榜第 1 页"));

    server.stop();
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    const QString failed = QString::fromUtf8("排行榜第 3 页：无法连接到网站。");
    EXPECT_EQ(name(list), QString::fromUtf8("排行榜第 3 页"));
    EXPECT_EQ(accessible(list)->tableInterface()->rowCount(), 0);
    EXPECT_EQ(accessible(list)->text(QAccessible::Description), failed);
    ASSERT_NE(list->notice(), nullptr);
    QAccessibleInterface* notice = accessible(list->notice());
    EXPECT_EQ(notice->role(), QAccessible::Notification);
    EXPECT_EQ(notice->text(QAccessible::Name), failed);
    EXPECT_FALSE(notice->state().invisible);
    // Among the window's controls, found both ways.
    QAccessibleInterface* frame = accessible(&window);
    EXPECT_EQ(notice->parent(), frame);
    ASSERT_GE(frame->indexOfChild(notice), 0);
    EXPECT_EQ(frame->child(frame->indexOfChild(notice)), notice);
    // It holds its text as a label, as screen readers read a notification.
    ASSERT_EQ(notice->childCount(), 1);
    EXPECT_EQ(notice->child(0)->role(), QAccessible::StaticText);
    EXPECT_EQ(notice->child(0)->text(QAccessible::Name), failed);
    EXPECT_EQ(notice->child(0)->parent(), notice);
}

TEST_F(AccessibilityTest, SearchListIsNamedByTheResultsItShows) {
    SearchWindow window(catalogue(), desktop);
    window.show();
    app::ListView* list = window.resultList();
    window.keywordEdit()->setText(QString::fromUtf8("三国"));
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(name(list), QString::fromUtf8("搜索结果"));
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(name(list), QString::fromUtf8("搜索结果第 2 页"));
    EXPECT_EQ(accessible(list)->tableInterface()->columnCount(), 2);
    EXPECT_EQ(accessible(list)->tableInterface()->cellAt(0, 0)->text(QAccessible::Name),
              app::toQString(list->cellText(0, 0)));
    // A search that fails keeps the rows, and so the name, it had.
    server.stop();
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(name(list), QString::fromUtf8("搜索结果第 2 页"));
}

// The texts a list's notice was shown with, in order: showing the notice is
// what Qt's bridge announces (as its showing state, from the same show).
class NoticeShows : public QObject {
public:
    explicit NoticeShows(app::ListView* list) : list_(list) { list->installEventFilter(this); }

    const std::vector<QString>& texts() const { return texts_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The notice is made at its first show: watch it from its birth.
        if (watched == list_ && event->type() == QEvent::ChildAdded) {
            auto* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) child->installEventFilter(this);
        } else if (event->type() == QEvent::Show && watched == list_->notice()) {
            texts_.push_back(list_->notice()->text());
        }
        return false;
    }

private:
    app::ListView* list_;
    std::vector<QString> texts_;
};

// A screen reader hears that a page loads: the list is busy from the click
// until the page is in or has failed, and once the load has taken a while the
// notice under the list says which page loads, announced as it appears.
TEST_F(AccessibilityTest, AListLoadingIsBusyAndSaysSoOnceItTakesAWhile) {
    std::atomic<bool> hold{false};
    std::atomic<bool> held{false};
    std::atomic<bool> fail{false};
    server.setPages([&](const RecordedRequest& request) {
        if (hold) {
            held = true;
            while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            held = false;
        }
        return fail ? Text() : server.defaultPage(request);
    });
    MainWindow window(catalogue(), context());
    window.start();
    ASSERT_TRUE(waitIdle(window));
    app::ListView* list = window.novelList();
    const NoticeShows shows(list);
    EXPECT_FALSE(accessible(list)->state().busy);

    // Held: busy at once, and after a while the notice.
    hold = true;
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    EXPECT_TRUE(accessible(list)->state().busy);
    ASSERT_TRUE(waitUntil([&] { return held.load(); }));
    ASSERT_TRUE(waitUntil([list] { return noticeShown(list); }));
    const QString loading = QString::fromUtf8("正在载入排行榜第 2 页…");
    QAccessibleInterface* notice = accessible(list->notice());
    EXPECT_EQ(notice->role(), QAccessible::Notification);
    EXPECT_EQ(notice->text(QAccessible::Name), loading);
    EXPECT_EQ(notice->parent(), accessible(&window));
    EXPECT_EQ(shows.texts(), std::vector<QString>{loading});
    EXPECT_TRUE(accessible(list)->state().busy);
    hold = false;
    ASSERT_TRUE(waitIdle(window));
    EXPECT_FALSE(accessible(list)->state().busy);
    EXPECT_FALSE(noticeShown(list));
    EXPECT_EQ(name(list), QString::fromUtf8("排行榜第 2 页"));

    // A page that fails after its notice showed: the failure replaces it and
    // is announced as it appears.
    hold = true;
    fail = true;
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([list] { return noticeShown(list); }));
    hold = false;
    ASSERT_TRUE(waitIdle(window));
    const QString failed = QString::fromUtf8("排行榜第 3 页：网站返回了错误 404。");
    EXPECT_EQ(list->notice()->text(), failed);
    EXPECT_TRUE(noticeShown(list));
    EXPECT_EQ(shows.texts(),
              (std::vector<QString>{loading, QString::fromUtf8("正在载入排行榜第 3 页…"), failed}));
    EXPECT_FALSE(accessible(list)->state().busy);

    // A load that ends before its notice is due never shows it: not even
    // were the wait to end at once afterwards.
    fail = false;
    list->setLoadingNoticeDelay(std::chrono::hours(1));
    const std::size_t before = shows.texts().size();
    QTest::mouseClick(window.latestButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    list->setLoadingNoticeDelay(std::chrono::milliseconds(0));
    QCoreApplication::processEvents();
    EXPECT_FALSE(noticeShown(list));
    EXPECT_EQ(shows.texts().size(), before);
    EXPECT_FALSE(accessible(list)->state().busy);
}

// The search window's list too, for the search itself and its pages.
TEST_F(AccessibilityTest, TheSearchListSaysWhatLoads) {
    std::atomic<int> answers{0};
    std::atomic<int> answered{0};
    server.setPages([&](const RecordedRequest& request) {
        while (answered >= answers) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++answered;
        return server.defaultPage(request);
    });
    SearchWindow window(catalogue(), desktop);
    window.show();
    app::ListView* list = window.resultList();
    window.keywordEdit()->setText("abc");
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    EXPECT_TRUE(accessible(list)->state().busy);
    const auto says = [list](const char* text) {
        return noticeShown(list) && list->notice()->text() == QString::fromUtf8(text);
    };
    EXPECT_TRUE(waitUntil([&] { return says("正在搜索…"); }));
    answers = 1;
    EXPECT_TRUE(waitUntil([&] { return says("正在载入搜索结果第 2 页…"); }));
    EXPECT_TRUE(accessible(list)->state().busy);
    answers = 2;
    ASSERT_TRUE(waitIdle(window));
    EXPECT_FALSE(accessible(list)->state().busy);
    EXPECT_FALSE(noticeShown(list));
}

}  // namespace
}  // namespace varnel::test
