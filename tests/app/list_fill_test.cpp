// What the user does while a list loads: a click waits its turn and never
// cuts into a page's rows, the busy cursor is the loading window's own, the
// search window opens over a load, and closing a window ends its load and
// drops the clicks queued behind it.
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/list_view.h"
#include "app/main_window.h"
#include "app/search_window.h"
#include "app_fixture.h"

namespace varnel::test {
namespace {

using app::MainWindow;
using app::SearchWindow;

const std::string kPage = "/click_top.php?1&page=";

// Holds the site's answers to some pages until the test lets them go, so the
// test acts while a load waits, as a user does on a slow site.
class AnswerGate {
public:
    // In the site's thread: waits here until open().
    void pass() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        opened_.wait(lock, [this] { return open_; });
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    int arrived() const {
        std::lock_guard lock(mutex_);
        return arrived_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    int arrived_ = 0;
};

class ListLoadTest : public AppTest {
protected:
    void TearDown() override {
        gate->open();
        AppTest::TearDown();
    }
    // The site answers as usual, and the requests whose target contains
    // `part` once the gate opens.
    void holdPages(std::string part) {
        server.setPages([this, gate = gate, part = std::move(part)](const RecordedRequest& r) {
            if (r.target.find(part) != std::string::npos) gate->pass();
            return server.defaultPage(r);
        });
    }
    bool requestHeld() {
        return waitUntil([this] { return gate->arrived() > 0; });
    }
    static bool busyCursor(const QWidget& window) {
        return window.cursor().shape() == Qt::BusyCursor;
    }
    // Shared with the site's thread, which may still wait in it as the test ends.
    std::shared_ptr<AnswerGate> gate = std::make_shared<AnswerGate>();
};

// As the window system delivers a click: queued, to be dispatched on a later turn.
void postClick(QWidget* widget) {
    const QPointF centre = widget->rect().center();
    const QPointF global = widget->mapToGlobal(centre);
    QCoreApplication::postEvent(
        widget, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        widget, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier));
}

// A long page reaches the list a slice at a time, the loop turning between
// slices; a click dispatched between two slices loads its page once the
// whole page before it is in.
TEST_F(ListLoadTest, ClickInTheMiddleOfAFillLoadsItsPageAfterIt) {
    // Long enough to take many slices of cutting on any machine.
    constexpr int kRows = 5000;
    app::SiteLink roomy(base(), {.limits = {.maxBodyBytes = std::size_t{8} << 20}});
    server.setPages([this](const RecordedRequest& request) {
        const bool search = request.method == "POST";
        return searchPageText(base(), searchRows(search ? "first" : "second", search ? kRows : 3));
    });
    // Not shown: no repaint between slices, so a slow build is slow only by
    // its cutting.
    SearchWindow window(roomy.catalogue(), desktop);
    window.keywordEdit()->setText("abc");
    int batches = 0;
    int mostRows = 0;
    QObject::connect(window.resultList()->model(), &QAbstractItemModel::rowsInserted, &window, [&] {
        if (++batches == 1) postClick(window.nextButton());
        mostRows = std::max(mostRows, window.resultList()->rowCount());
    });
    int rowsAtClick = -1;
    QObject::connect(window.nextButton(), &QPushButton::clicked, &window,
                     [&] { rowsAtClick = window.resultList()->rowCount(); });
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));

    // Dispatched in the middle of the fill, not held back...
    EXPECT_GT(rowsAtClick, 0);
    EXPECT_LT(rowsAtClick, kRows);
    EXPECT_GT(batches, 1);
    // ...and its page came after the search's page was shown whole; the list
    // holds page 2 alone, as the label says.
    EXPECT_EQ(server.targets(),
              (std::vector<std::string>{"/search.php?", "/search.php?keywords=abc&type=0&page=2"}));
    EXPECT_EQ(mostRows, kRows);
    EXPECT_EQ(column(window.resultList(), 0),
              (std::vector<Text>{base() + "book/second_1", base() + "book/second_2",
                                 base() + "book/second_3"}));
    EXPECT_EQ(window.pageLabel()->text(), "2");
}

// Each window shows the busy cursor as its own while it loads, from the click
// through the rows; no cursor is set for the whole program, and it goes once
// the window is idle.
TEST_F(ListLoadTest, BusyCursorOnTheLoadingWindowOnly) {
    MainWindow main(catalogue(), context());
    SearchWindow search(catalogue(), desktop);
    int rowsWithOverride = 0;
    int rowsWithoutBusy = 0;
    for (QWidget* window : {static_cast<QWidget*>(&main), static_cast<QWidget*>(&search)}) {
        auto* list = window->findChild<app::ListView*>();
        QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, window, [&, window] {
            if (QApplication::overrideCursor() != nullptr) ++rowsWithOverride;
            if (!busyCursor(*window)) ++rowsWithoutBusy;
        });
    }
    main.start();
    ASSERT_TRUE(waitIdle(main));
    EXPECT_FALSE(busyCursor(main));

    QTest::mouseClick(main.latestButton(), Qt::LeftButton);
    EXPECT_TRUE(busyCursor(main));
    EXPECT_FALSE(busyCursor(search));
    ASSERT_TRUE(waitIdle(main));
    EXPECT_FALSE(busyCursor(main));

    QTest::mouseClick(search.searchButton(), Qt::LeftButton);
    QTest::mouseClick(search.nextButton(), Qt::LeftButton);
    EXPECT_TRUE(busyCursor(search));
    EXPECT_FALSE(busyCursor(main));
    ASSERT_TRUE(waitIdle(search));
    EXPECT_FALSE(busyCursor(search));

    EXPECT_EQ(server.requests().size(), 4u);
    EXPECT_EQ(rowsWithOverride, 0);
    EXPECT_EQ(rowsWithoutBusy, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The search window opens at once over a load; the main window's loads go on
// beneath it, in the order clicked, while the search window loads its own.
TEST_F(ListLoadTest, SearchOpensAtOnceOverALoadAndTheMainLoadsGoOnBeneath) {
    MainWindow window(catalogue(), context());
    window.start();
    ASSERT_TRUE(waitIdle(window));
    holdPages("page=2.html");
    server.clearRequests();
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    QTest::mouseClick(window.latestButton(), Qt::LeftButton);
    ASSERT_TRUE(requestHeld());

    bool openedWhileLoading = false;
    std::vector<Text> rowsWhenOpened;
    int searchRows = -1;
    bool openWhenLoadsEnded = false;
    QObject::connect(&window, &MainWindow::searchWindowOpened, [&](SearchWindow* fresh) {
        SearchWindow& search = *fresh;
        openedWhileLoading = window.busy();
        rowsWhenOpened = column(window.novelList(), 0);
        inModalLoop(&search, [&] {
            search.keywordEdit()->setText("abc");
            QTest::mouseClick(search.searchButton(), Qt::LeftButton);
            EXPECT_TRUE(waitIdle(search));
            searchRows = search.resultList()->rowCount();
            gate->open();
            EXPECT_TRUE(waitIdle(window));
            openWhenLoadsEnded = search.isVisible();
            search.close();
        });
    });
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);

    EXPECT_TRUE(openedWhileLoading);
    ASSERT_EQ(rowsWhenOpened.size(), 3u);
    EXPECT_EQ(rowsWhenOpened[0], base() + "book/1_1");
    EXPECT_EQ(searchRows, 2);
    EXPECT_TRUE(openWhenLoadsEnded);
    EXPECT_EQ(server.targets(),
              (std::vector<std::string>{kPage + "2.html", "/search.php?", kPage + "3.html",
                                        "/last_update.php?1&page=1.html"}));
    EXPECT_EQ(column(window.novelList(), 0),
              (std::vector<Text>{base() + "book/latest_1", base() + "book/latest_2"}));
    EXPECT_EQ(app::programState.rankingPage, 3);
    EXPECT_EQ(app::programState.backSteps, 2);
    EXPECT_TRUE(window.previousButton()->isEnabled());
}

// Closing a window while its page waits ends the load at once and drops the
// clicks queued behind it: nothing more is asked, listed or told, also once
// the site answers the request that was cut off.
TEST_F(ListLoadTest, ClosingTheMainWindowEndsItsLoadAndDropsWhatWaits) {
    MainWindow window(catalogue(), context());
    window.start();
    ASSERT_TRUE(waitIdle(window));
    holdPages("page=2.html");
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    QTest::mouseClick(window.latestButton(), Qt::LeftButton);
    ASSERT_TRUE(requestHeld());
    window.close();
    EXPECT_FALSE(window.busy());
    EXPECT_FALSE(busyCursor(window));

    // A load on the same link after the site has answered the one cut off.
    gate->open();
    MainWindow after(catalogue(), context());
    after.onRankingHome();
    ASSERT_TRUE(waitIdle(after));
    EXPECT_EQ(server.targets(),
              (std::vector<std::string>{kPage + "1", kPage + "2.html", kPage + "1.html"}));
    EXPECT_EQ(column(window.novelList(), 0),
              (std::vector<Text>{base() + "book/1_1", base() + "book/1_2", base() + "book/1_3"}));
    EXPECT_FALSE(noticeShown(window.novelList()));
    EXPECT_FALSE(window.busy());
}

TEST_F(ListLoadTest, ClosingTheSearchWindowEndsItsSearchAndDropsWhatWaits) {
    app::programState.searchKeyword = "old";
    SearchWindow window(catalogue(), desktop);
    window.show();
    holdPages("/search.php?");
    window.keywordEdit()->setText("abc");
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    window.keywordEdit()->setText("def");
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    ASSERT_TRUE(requestHeld());
    window.close();
    EXPECT_FALSE(window.busy());
    EXPECT_FALSE(busyCursor(window));
    // What waited is never asked for, but the clicks moved searchPage and the
    // keyword as they were made: the last search's keyword is the one clicked
    // last, as a failed search leaves its own.
    EXPECT_EQ(app::programState.searchKeyword, "def");
    EXPECT_EQ(app::programState.searchPage, 2);

    gate->open();
    MainWindow after(catalogue(), context());
    after.onRankingHome();
    ASSERT_TRUE(waitIdle(after));
    EXPECT_EQ(server.targets(), (std::vector<std::string>{"/search.php?", kPage + "1.html"}));
    EXPECT_EQ(window.resultList()->rowCount(), 0);
    EXPECT_EQ(window.pageLabel()->text(), "");
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace varnel::test
