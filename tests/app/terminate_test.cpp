// SIGTERM as a desktop session sends it, while "搜索小说" runs the search
// window modally inside its click handler: it is handled in that window's
// loop, closes the search window and then the main window, whose load ends
// at once, and the handler returns.
//
// The handler is the process's and goes after one signal: no other test of
// this executable may raise SIGTERM.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <string>

#include "app/main_window.h"
#include "app/program_state.h"
#include "app/search_window.h"
#include "app/site_link.h"
#include "app/terminate.h"
#include "app_fixture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/page_site.h"

namespace varnel::test {
namespace {

TEST(TerminateTest, InTheSearchWindowsLoopItClosesEveryWindowAndTheHandlerReturns) {
    app::programState = {};
    // Ranking page 2 is held until the program hangs up.
    std::atomic<bool> pageTwoAsked{false};
    std::atomic<bool> pageTwoDropped{false};
    std::string base;
    LoopbackServer server([&](const RecordedRequest& request, Reply& reply) {
        if (request.target.find("page=2") != std::string::npos) {
            pageTwoAsked = true;
            pageTwoDropped = reply.awaitClose();
            return;
        }
        const Text page = rankingPageText(base, rankingRows("p", 3));
        reply.send(gbkPageHead("HTTP/1.1 200 OK", page.size()) + page);
    });
    base = server.base() + "/";
    app::SiteLink link(base);
    FakeDesktop desktop;
    look::SkinSetup skin;
    app::MainWindow main(link.catalogue(), {.desktop = desktop, .skin = skin});
    main.start();
    ASSERT_TRUE(waitIdle(main));
    app::closeWindowsOnTerminate();
    QTest::mouseClick(main.nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pageTwoAsked.load(); }));

    bool searchClosed = false;
    bool mainOpenAsSearchCloses = false;
    QObject::connect(&main, &app::MainWindow::searchWindowOpened, [&](app::SearchWindow* search) {
        QObject::connect(search, &QDialog::finished, [&] {
            searchClosed = true;
            mainOpenAsSearchCloses = main.isVisible();
        });
        // A bound for a broken test, never a verdict.
        QTimer::singleShot(60'000, search, &QDialog::reject);
        inModalLoop(search, [] { std::raise(SIGTERM); });
    });
    QTest::mouseClick(main.searchButton(), Qt::LeftButton);

    EXPECT_TRUE(searchClosed);
    EXPECT_TRUE(mainOpenAsSearchCloses);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(main.busy());
    EXPECT_TRUE(waitUntil([&] { return pageTwoDropped.load(); }));
}

}  // namespace
}  // namespace varnel::test
