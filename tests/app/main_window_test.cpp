/*
 * Drives the main window through QTest clicks and keys and checks what it asks of the test site,
 * what it lists and what it leaves in app::programState. Each test builds its own window on the
 * fixture's catalogue and context, and most start it and wait with waitIdle before acting.
 * Expectations are read from three places: the server's recorded request targets in order, the
 * rankingPage, backSteps and searchPage counters, and the list's cells, notice and selection.
 * Paging is checked as a table of press strings, each press made without waiting for the page
 * before it.
 */
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "app/list_view.h"
#include "app/main_window.h"
#include "app/row_model.h"
#include "app/search_window.h"
#include "app_fixture.h"
#include "text/codepage.h"

namespace varnel::test {
namespace {

using app::MainWindow;

// Adds nothing to AppTest; it names the suite and is the base MainPagingTest derives from.
class MainWindowTest : public AppTest {};

// Page one is asked for without the ".html" ending that every later ranking page carries, as in
// page=2.html.
TEST_F(MainWindowTest, CreationLoadsPageOneWithoutHtmlEndingAndDisablesPrevious) {
    MainWindow window(catalogue(), context());
    window.start();
    // The creation handler sets the counters and "上一页" at once; the page follows.
    EXPECT_FALSE(window.previousButton()->isEnabled());
    EXPECT_EQ(app::programState.rankingPage, 1);
    ASSERT_TRUE(waitIdle(window));

    EXPECT_EQ(server.targets(), std::vector<std::string>{"/click_top.php?1&page=1"});
    EXPECT_FALSE(window.previousButton()->isEnabled());
    EXPECT_EQ(app::programState.rankingPage, 1);
    EXPECT_EQ(app::programState.backSteps, 0);
    const auto* list = window.novelList();
    ASSERT_EQ(list->rowCount(), 3);
    // column() index 0 is the row's address, and 1 to 4 follow the four headers; cell text is
    // compared in GBK, so cells hold the site's encoding.
    EXPECT_EQ(column(list, 0)[0], base() + "book/1_1");
    EXPECT_EQ(column(list, 1)[2], utf8ToGbk("书1_3"));
    EXPECT_EQ(column(list, 2)[0], utf8ToGbk("第一章1_1"));
    EXPECT_EQ(column(list, 3)[0], utf8ToGbk("作者1_1"));
    EXPECT_EQ(column(list, 4)[0], "2026-12-13");
}

// The window first reaches the screen already in its skin: it is polished
// and painted once, not bare first and skinned after.
TEST_F(MainWindowTest, FirstExposedInItsSkin) {
    // With the application stylesheet emptied, an empty stylesheet at first expose can only mean
    // the window reached the screen before its skin was set.
    qApp->setStyleSheet(QString());
    MainWindow window(catalogue(), context());
    struct ExposeWatch : QObject {
        const QWidget* window = nullptr;
        int skinnedAtFirstExpose = -1;
        bool eventFilter(QObject* watched, QEvent* event) override {
            // The negative start value makes only the first real expose of the window's QWindow
            // count; later exposes leave the recorded 0 or 1 alone.
            if (skinnedAtFirstExpose < 0 && event->type() == QEvent::Expose &&
                watched == window->windowHandle() && window->windowHandle()->isExposed())
                skinnedAtFirstExpose = qApp->styleSheet().isEmpty() ? 0 : 1;
            // Returns false so every event still reaches its target.
            return false;
        }
    } watch;
    watch.window = &window;
    // Installed on the application because the Expose event goes to the window handle, not to the
    // widget.
    qApp->installEventFilter(&watch);
    window.start();
    ASSERT_TRUE(waitIdle(window));
    // Removed before watch leaves scope, so the filter never outlives it.
    qApp->removeEventFilter(&watch);
    EXPECT_EQ(watch.skinnedAtFirstExpose, 1);
    EXPECT_EQ(window.novelList()->rowCount(), 3);
}

TEST_F(MainWindowTest, LayoutNamesAndCaptions) {
    MainWindow window(catalogue(), context());
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Varnel小说阅读软件"));
    struct Expected {
        const char* name;
        const char* caption;
        QRect geometry;
    };
    const Expected buttons[] = {
        {"按钮_首页1", "最新更新", {480, 340, 123, 32}},
        {"按钮_首页", "小说排行榜", {101, 341, 123, 32}},
        {"按钮_搜小说", "搜索小说", {5, 341, 88, 32}},
        {"按钮_下一页", "下一页", {336, 340, 80, 32}},
        {"按钮_上一页", "上一页", {237, 341, 80, 32}},
    };
    for (const Expected& e : buttons) {
        auto* button = window.findChild<QPushButton*>(QString::fromUtf8(e.name));
        ASSERT_NE(button, nullptr) << e.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(e.caption)) << e.name;
        EXPECT_EQ(button->geometry(), e.geometry) << e.name;
        // Every button must lie wholly inside the client area.
        EXPECT_TRUE(window.rect().contains(button->geometry())) << e.name;
    }
    auto* list = window.findChild<app::ListView*>(QString::fromUtf8("超级列表框_小说"));
    ASSERT_NE(list, nullptr);
    // The list starts two pixels left of the client area; it is 616 wide, so its right edge is -2
    // + 616 - 1 = 613, which equals window.rect().right() for the 614-wide window checked below.
    EXPECT_EQ(list->geometry(), QRect(-2, 0, 616, 328));
    EXPECT_FALSE(list->rootIsDecorated());
    const char* titles[] = {"书名", "最新章节", "作者", "时间"};
    const int widths[] = {110, 300, 100, 80};
    // Four visible columns: the row address is kept with the row and has no header.
    ASSERT_EQ(list->model()->columnCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list->model()->headerData(i, Qt::Horizontal), QString::fromUtf8(titles[i]));
        EXPECT_EQ(list->columnWidth(i), widths[i]);
    }
    // The client area holds the rest of the list, its scroll bar included.
    EXPECT_EQ(window.width(), 614);
    EXPECT_LE(list->geometry().right(), window.rect().right());
    EXPECT_EQ(window.menu()->title(), QString::fromUtf8("菜单"));
    EXPECT_EQ(window.visitAction()->text(), QString::fromUtf8("访问网址"));
}

// The window shows before its creation handler runs; until then it shows
// "上一页" as that handler leaves it and no click or key reaches a handler.
TEST_F(MainWindowTest, NoInputReachesAHandlerBeforeTheCreationHandler) {
    MainWindow window(catalogue(), context());
    // Shown without start(), so the creation handler has not run yet.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.previousButton()->isEnabled());
    // Should a search window open anyway, this closes it from within its modal loop so the test
    // does not hang there.
    QObject::connect(&window, &MainWindow::searchWindowOpened, [](app::SearchWindow* search) {
        inModalLoop(search, [search] { search->close(); });
    });
    int clicks = 0;
    for (QPushButton* button : {window.nextButton(), window.rankingButton(), window.latestButton(),
                                window.searchButton()}) {
        QObject::connect(button, &QPushButton::clicked, &window, [&clicks] { ++clicks; });
        QTest::mouseClick(button, Qt::LeftButton);
        button->setFocus();
        // Space on a focused button checks the keyboard path as well as the mouse.
        QTest::keyClick(button, Qt::Key_Space);
    }
    // Dispatches anything still queued, so a late click would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(server.targets().empty());
    // Still 0: the creation handler is what sets the page to 1.
    EXPECT_EQ(app::programState.rankingPage, 0);

    // The creation handler run by hand; from here input reaches the handlers and page one loads.
    window.onCreated();
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/click_top.php?1&page=1"});
    server.clearRequests();
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/click_top.php?1&page=2.html"});
}

// Closed before it was on screen, the window never asks for its first page:
// nothing loads or waits from the moment it closes.
TEST_F(MainWindowTest, ClosedBeforeItsFirstPageNothingLoadsOrWaits) {
    MainWindow window(catalogue(), context());
    window.start();
    // Closed at once after start, with no wait between.
    window.close();
    EXPECT_FALSE(window.busy());
    EXPECT_TRUE(waitIdle(window));
}

struct PagingCase {
    const char* name;
    // Any letter other than N, P or H is taken as latest updates.
    const char* presses;  // N next, P previous, H ranking page 1, L latest updates
    // Targets asked for after page one, in order; page one's own request is cleared first.
    std::vector<std::string> targets;
    bool previousEnabled;
    int backSteps;
    int rankingPage;
    int rows = 3;  // rows in the list afterwards
};

void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }

class MainPagingTest : public MainWindowTest, public ::testing::WithParamInterface<PagingCase> {};

// The presses come one after another without waiting for the pages: each
// moves the counters as it is made, and its page loads in its turn, in the
// order pressed.
TEST_P(MainPagingTest, RequestsAndCounters) {
    const PagingCase& c = GetParam();
    MainWindow window(catalogue(), context());
    window.start();
    ASSERT_TRUE(waitIdle(window));
    server.clearRequests();
    // All presses are made back to back; only the final waitIdle waits for their pages.
    for (const char* p = c.presses; *p; ++p) {
        QPushButton* button = *p == 'N'   ? window.nextButton()
                              : *p == 'P' ? window.previousButton()
                              : *p == 'H' ? window.rankingButton()
                                          : window.latestButton();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(server.targets(), c.targets);
    EXPECT_EQ(window.previousButton()->isEnabled(), c.previousEnabled);
    EXPECT_EQ(app::programState.backSteps, c.backSteps);
    EXPECT_EQ(app::programState.rankingPage, c.rankingPage);
    EXPECT_EQ(window.novelList()->rowCount(), c.rows);
}

// Also used by BackStepsWrapAtInt16Max below.
const std::string kPage = "/click_top.php?1&page=";

// Worked case NNNHP: three nexts reach page 4 with backSteps 3; H loads page1.html but leaves both
// counters, so P then goes to page 3 with backSteps 2 and previous still enabled. In NNLN the
// latest page likewise leaves the counters, so the last N asks for page 4.
INSTANTIATE_TEST_SUITE_P(
    Presses, MainPagingTest,
    ::testing::Values(
        PagingCase{"NextEnablesPrevious", "N", {kPage + "2.html"}, true, 1, 2},
        PagingCase{"PreviousBackToPageOneDisables",
                   "NP",
                   {kPage + "2.html", kPage + "1.html"},
                   false,
                   0,
                   1},
        PagingCase{"PreviousDisabledAtStartDoesNothing", "P", {}, false, 0, 1},
        PagingCase{"RankingHomeKeepsDisabled", "H", {kPage + "1.html"}, false, 0, 1},
        PagingCase{
            "RankingHomeKeepsEnabled", "NH", {kPage + "2.html", kPage + "1.html"}, true, 1, 2},
        PagingCase{"LatestLeavesCountersNextGoesOn",
                   "NNLN",
                   {kPage + "2.html", kPage + "3.html", "/last_update.php?1&page=1.html",
                    kPage + "4.html"},
                   true,
                   3,
                   4},
        PagingCase{"LatestShowsItsPage", "L", {"/last_update.php?1&page=1.html"}, false, 0, 1, 2},
        PagingCase{"RankingHomeThenPreviousContinuesFromCounters",
                   "NNNHP",
                   {kPage + "2.html", kPage + "3.html", kPage + "4.html", kPage + "1.html",
                    kPage + "3.html"},
                   true,
                   2,
                   3}),
    [](const ::testing::TestParamInfo<PagingCase>& row) { return row.param.name; });

TEST_F(MainWindowTest, BackStepsWrapAtInt16Max) {
    MainWindow window(catalogue(), context());
    window.start();
    ASSERT_TRUE(waitIdle(window));
    // One below the wrap point, so the next click's increment goes past the 16-bit maximum.
    app::programState.backSteps = 32767;
    app::programState.rankingPage = 7;
    // Enabled by hand so the test can see the wrapped click turn it off again.
    window.previousButton()->setEnabled(true);
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    // 32767 + 1 wraps to -32768 while rankingPage still moves from 7 to 8, and previous ends
    // disabled.
    EXPECT_EQ(app::programState.backSteps, -32768);
    EXPECT_FALSE(window.previousButton()->isEnabled());
    EXPECT_EQ(app::programState.rankingPage, 8);
    EXPECT_EQ(lastTarget(), kPage + "8.html");
}

TEST_F(MainWindowTest, FailedRequestShowsANoticeInTheEmptyListAndKeepsTheCounters) {
    MainWindow window(catalogue(), context());
    window.start();
    ASSERT_TRUE(waitIdle(window));
    ASSERT_EQ(window.novelList()->rowCount(), 3);
    EXPECT_FALSE(noticeShown(window.novelList()));
    // With the site stopped, the next click's request cannot connect.
    server.stop();
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(window.novelList()->rowCount(), 0);
    // The counters moved when the click was made and stay moved after the failure.
    EXPECT_EQ(app::programState.backSteps, 1);
    EXPECT_EQ(app::programState.rankingPage, 2);
    EXPECT_TRUE(window.previousButton()->isEnabled());
    // No message is raised; the failure shows only as the notice inside the emptied list.
    EXPECT_TRUE(messages.empty());
    const QLabel* notice = window.novelList()->notice();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QString::fromUtf8("排行榜第 2 页：无法连接到网站。"));
}

// Centre of a row's rectangle, in viewport coordinates as mousePress expects.
QPoint rowCentre(app::ListView* list, int row) { return list->rowRect(row).center(); }

TEST_F(MainWindowTest, MenuOnlyWhileARowIsSelectedAndVisitHandsOverColumnZero) {
    MainWindow window(catalogue(), context());
    window.start();
    ASSERT_TRUE(waitIdle(window));
    app::ListView* list = window.novelList();
    ASSERT_EQ(list->rowCount(), 3);

    list->clearSelection();
    // Right-click at a point below the three rows: no row is selected and no menu opens.
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, QPoint(300, 250));
    EXPECT_EQ(list->selectedRow(), -1);
    EXPECT_FALSE(window.menu()->isVisible());

    QTest::mousePress(list->viewport(), Qt::RightButton, {}, rowCentre(list, 1));
    EXPECT_EQ(list->selectedRow(), 1);
    EXPECT_TRUE(window.menu()->isVisible());
    window.visitAction()->trigger();
    window.menu()->hide();
    // The visit action hands over column 0, the row's address.
    EXPECT_EQ(opened, std::vector<Text>{base() + "book/1_2"});

    // A row without an address hands over the empty text.
    list->rows()->appendRows({{"", "x"}});
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, rowCentre(list, 3));
    ASSERT_TRUE(window.menu()->isVisible());
    window.visitAction()->trigger();
    window.menu()->hide();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], "");
}

TEST_F(MainWindowTest, SearchWindowOpensModalWithoutParentAndAfresh) {
    MainWindow window(catalogue(), context());
    window.start();
    ASSERT_TRUE(waitIdle(window));
    std::vector<app::SearchWindow*> seen;
    int modalSeen = 0;
    // Fires once per opened search window; each one must have no parent and searchPage already
    // back at 1.
    QObject::connect(&window, &MainWindow::searchWindowOpened, [&](app::SearchWindow* search) {
        seen.push_back(search);
        EXPECT_EQ(search->parent(), nullptr);
        EXPECT_EQ(app::programState.searchPage, 1);
        // Counts only when the search window is the active modal widget while its loop runs, then
        // closes it so the click returns.
        inModalLoop(search, [search, &modalSeen] {
            if (QApplication::activeModalWidget() == search) ++modalSeen;
            search->close();
        });
    });
    // Set to 9 before each click, so both openings must reset it to 1.
    app::programState.searchPage = 9;
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    app::programState.searchPage = 9;
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(modalSeen, 2);
    EXPECT_EQ(app::programState.searchPage, 1);
}

}  // namespace
}  // namespace varnel::test
