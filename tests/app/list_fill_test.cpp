// Events still run after every row while a list fills, however seldom it repaints.
#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <mutex>

#include "app/input_hold.h"
#include "app/list_view.h"
#include "app/main_window.h"
#include "app/search_window.h"
#include "app_fixture.h"

namespace varnel::test {
namespace {

class ListFillTest : public AppTest {};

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

// A click that comes in the middle of a fill is dispatched there, and its
// page loads once the fill is over: never inside it.
TEST_F(ListFillTest, ClickInTheMiddleOfAFillLoadsItsPageAfterIt) {
    constexpr int kRows = 300;
    server.setPages([this](const RecordedRequest& request) {
        const bool first = request.target == "/click_top.php?1&page=1";
        return rankingPageText(base(), rankingRows(first ? "first" : "second", first ? kRows : 3));
    });
    app::MainWindow window(base());
    bool creationDone = false;
    int clicksDuringCreation = 0;
    QObject::connect(window.nextButton(), &QPushButton::clicked, &window,
                     [&] { clicksDuringCreation += creationDone ? 0 : 1; });
    bool posted = false;
    QObject::connect(window.novelList()->model(), &QAbstractItemModel::rowsInserted, &window, [&] {
        if (posted || window.novelList()->topLevelItemCount() != 10) return;
        posted = true;
        postClick(window.nextButton());
    });
    int mostRows = 0;
    QObject::connect(window.novelList()->model(), &QAbstractItemModel::rowsInserted, &window, [&] {
        mostRows = std::max(mostRows, window.novelList()->topLevelItemCount());
    });
    window.start();
    creationDone = true;

    EXPECT_EQ(clicksDuringCreation, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return !app::InputHold::instance().holding() && app::InputHold::instance().heldCount() == 0;
    }));
    EXPECT_EQ(server.targets(), (std::vector<std::string>{"/click_top.php?1&page=1",
                                                          "/click_top.php?1&page=2.html"}));
    EXPECT_EQ(mostRows, kRows);
    // Page 1 was shown whole before page 2 took the list, which holds page 2
    // alone, as the counters say.
    EXPECT_EQ(column(window.novelList(), 0),
              (std::vector<Text>{base() + "book/second_1", base() + "book/second_2",
                                 base() + "book/second_3"}));
    EXPECT_EQ(app::programState.rankingPage, 2);
    EXPECT_TRUE(window.novelList()->updatesEnabled());
}

// The wait cursor shows while a request blocks, not while rows come in (events
// run then), and the list paints normally once the fill is over.
TEST_F(ListFillTest, BusyCursorOnlyWhileTheRequestBlocks) {
    std::mutex mutex;
    std::vector<bool> busyAtRequest;
    server.setPages([&](const RecordedRequest& request) {
        // The GUI thread waits for this answer meanwhile.
        const QCursor* cursor = QApplication::overrideCursor();
        std::lock_guard lock(mutex);
        busyAtRequest.push_back(cursor && cursor->shape() == Qt::WaitCursor);
        return server.defaultPage(request);
    });
    app::MainWindow window(base());
    int busyRows = 0;
    int frozenRows = 0;
    QObject::connect(window.novelList()->model(), &QAbstractItemModel::rowsInserted, &window, [&] {
        if (QApplication::overrideCursor()) ++busyRows;
        if (!window.novelList()->updatesEnabled()) ++frozenRows;
    });
    window.start();
    QTest::mouseClick(window.latestButton(), Qt::LeftButton);
    app::SearchWindow search(base());
    QTest::mouseClick(search.searchButton(), Qt::LeftButton);
    QTest::mouseClick(search.nextButton(), Qt::LeftButton);

    std::lock_guard lock(mutex);
    EXPECT_EQ(busyAtRequest, std::vector<bool>(4, true));
    EXPECT_EQ(busyRows, 0);
    EXPECT_EQ(frozenRows, 5);  // rows go in between frames
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(window.novelList()->updatesEnabled());
}

TEST_F(ListFillTest, ClosingTheMainWindowDuringALoadEndsTheLoad) {
    constexpr int kRows = 300;
    server.setPages([this](const RecordedRequest&) {
        return rankingPageText(base(), rankingRows("first", kRows));
    });
    app::MainWindow window(base());
    QObject::connect(window.novelList()->model(), &QAbstractItemModel::rowsInserted, &window, [&] {
        if (window.novelList()->topLevelItemCount() == 10) window.close();
    });
    window.start();
    EXPECT_TRUE(app::isClosed(&window));
    EXPECT_EQ(window.novelList()->topLevelItemCount(), 10);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace varnel::test
