// The search window opened while the main window loads: it opens at once
// over the page still loading, takes the keys typed once it is active, and
// the page comes in beneath it; the covered main window takes no press.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/program_state.h"
#include "app/search_window.h"
#include "app/site_link.h"
#include "app_fixture.h"
#include "input_during_request.h"
#include "look/skin_setup.h"
#include "tests/support/fake_desktop.h"
#include "tests/support/page_site.h"

namespace varnel::test {
namespace {

const Scenario kSearchWindowScenarios[] = {
    // "搜索小说" opens the search window at once, over the page still loading;
    // what is typed once it is active goes into it, and the main window's
    // page comes in beneath it.
    {"KeysAfterAClickGoToTheWindowItOpened",
     [](Stage& s) {
         s.openMain();
         QObject::connect(
             s.main.get(), &app::MainWindow::searchWindowOpened, [&s](app::SearchWindow* opened) {
                 app::SearchWindow& window = *opened;
                 // Once the window runs: the user types, searches, reads, closes.
                 inModalLoop(&window, [&s, &window] {
                     EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
                     Stage::type(&window, "b");
                     Stage::key(&window, Qt::Key_Return);
                     s.release();
                     EXPECT_TRUE(waitIdle(window));
                     s.messages.push_back("box:" + window.keywordEdit()->text().toStdString());
                     window.reject();
                 });
             });
     },
     [](Stage& s) {
         s.holdNext("page=2");
         Stage::click(s.main->nextButton());
     },
     [](Stage& s) {
         Stage::click(s.main->searchButton());
         // The search window has closed: this reaches the main window, which ignores it.
         Stage::type(s.main.get(), "a");
     },
     [](Stage& s) {
         const auto requests = s.server.requests();
         ASSERT_EQ(requests.size(), 3u);
         EXPECT_EQ(requests[1].target, "/click_top.php?1&page=2.html");
         EXPECT_EQ(requests[2].body, "type=&keywords=b");
         EXPECT_EQ(s.messages, std::vector<std::string>{"box:b"});
         EXPECT_EQ(s.main->novelList()->address(0), s.base() + "book/p2.html_1");
     }},
    // The search window opens at once over the page still loading, and the
    // page comes in beneath it.
    {"SearchWindowOpensOverAFinishedPage",
     [](Stage& s) {
         s.openMain();
         QObject::connect(
             s.main.get(), &app::MainWindow::searchWindowOpened, [&s](app::SearchWindow* opened) {
                 QDialog& dialog = *opened;
                 inModalLoop(&dialog, [&s, &dialog] {
                     const app::ListView* list = s.main->novelList();
                     auto note = [&s, list] {
                         s.messages.push_back("rows:" + std::to_string(list->rowCount()));
                         s.messages.push_back("first:" + list->address(0));
                     };
                     note();
                     s.release();
                     EXPECT_TRUE(waitIdle(*s.main));
                     note();
                     dialog.reject();
                 });
             });
     },
     [](Stage& s) {
         s.holdNext("page=2");
         Stage::click(s.main->nextButton());
     },
     [](Stage& s) { Stage::click(s.main->searchButton()); },
     [](Stage& s) {
         EXPECT_EQ(s.messages,
                   (std::vector<std::string>{"rows:3", "first:" + s.base() + "book/p1_1", "rows:3",
                                             "first:" + s.base() + "book/p2.html_1"}));
     }},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, InputDuringRequest, ::testing::ValuesIn(kSearchWindowScenarios),
                         [](const auto& row) { return std::string(row.param.name); });

// While the search window is open over it, the main window takes no press,
// whichever way it comes: a screen reader's is refused as a click is.
TEST(InputDuringRequestAction, AccessiblePressOnACoveredWindowIsRefused) {
    app::programState = {};
    PageSite site;
    app::SiteLink link(site.base());
    FakeDesktop desktop;
    look::SkinSetup skin;
    app::MainWindow window(link.catalogue(), {.desktop = desktop, .skin = skin});
    window.start();
    ASSERT_TRUE(waitIdle(window));
    bool searchWindowOpen = false;
    bool pressArrived = false;
    QObject::connect(window.nextButton(), &QPushButton::clicked, &window,
                     [&pressArrived] { pressArrived = true; });
    QObject::connect(&window, &app::MainWindow::searchWindowOpened, [&](app::SearchWindow* opened) {
        QDialog& dialog = *opened;
        inModalLoop(&dialog, [&] {
            searchWindowOpen = QGuiApplication::modalWindow() == dialog.windowHandle();
            QAccessibleInterface* next = QAccessible::queryAccessibleInterface(window.nextButton());
            next->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            // The press arrives as a click after a moment.
            EXPECT_TRUE(waitUntil([&pressArrived] { return pressArrived; }));
            dialog.reject();
        });
    });
    window.onSearchNovels();
    EXPECT_TRUE(waitIdle(window));
    EXPECT_TRUE(searchWindowOpen);
    EXPECT_EQ(site.targets(), std::vector<std::string>{"/click_top.php?1&page=1"});
    EXPECT_EQ(app::programState.rankingPage, 1);
}

}  // namespace
}  // namespace varnel::test
