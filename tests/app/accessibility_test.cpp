// What a screen reader finds in the windows, read through Qt's accessibility
// interfaces in the process: the same tree the AT-SPI bridge hands on
// (tests/a11y drives it through AT-SPI from outside).
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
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

}  // namespace
}  // namespace varnel::test
