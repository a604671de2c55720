// Paging during a load: each click moves the counters at once and its page
// waits its turn, however the press comes (a click the pointer leaves, five
// in a row, a screen reader's action).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QObject>
#include <QPoint>
#include <QPushButton>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "app_fixture.h"
#include "input_during_request.h"

namespace varnel::test {
namespace {

std::vector<std::string> rankingTargets(std::initializer_list<const char*> pages) {
    std::vector<std::string> targets = {"/click_top.php?1&page=1"};
    for (const char* p : pages)
        targets.push_back(std::string("/click_top.php?1&page=") + p + ".html");
    return targets;
}

const Scenario kPagingScenarios[] = {
    {"ClickThenPointerMovesAway", [](Stage& s) { s.openMain(); },
     [](Stage& s) {
         s.holdNext("page=2");
         Stage::click(s.main->nextButton());
     },
     [](Stage& s) {
         Stage::click(s.main->nextButton());
         Stage::moveTo(s.main.get(), QPoint(300, 100));
     },
     [](Stage& s) {
         EXPECT_EQ(s.targets(), rankingTargets({"2", "3"}));
         EXPECT_EQ(app::programState.rankingPage, 3);
     }},
    {"FiveClicksAskForPagesInOrder", [](Stage& s) { s.openMain(); },
     [](Stage& s) {
         s.holdNext("page=2");
         Stage::click(s.main->nextButton());
     },
     [](Stage& s) {
         for (int i = 0; i < 5; ++i) Stage::click(s.main->nextButton());
         // The counters move with the clicks; each page waits its turn.
         s.messages.push_back("page " + std::to_string(app::programState.rankingPage) + ", asked " +
                              std::to_string(s.targets().size()));
     },
     [](Stage& s) {
         EXPECT_EQ(s.targets(), rankingTargets({"2", "3", "4", "5", "6", "7"}));
         EXPECT_EQ(app::programState.rankingPage, 7);
         EXPECT_EQ(s.messages, std::vector<std::string>{"page 7, asked 2"});
     }},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, InputDuringRequest, ::testing::ValuesIn(kPagingScenarios),
                         [](const auto& row) { return std::string(row.param.name); });

// A press that reaches a button through its accessible action, as a screen
// reader sends it, during a load: it becomes an action that waits its turn,
// and never starts a load beside the one that runs. The site keeps its
// connection, so a second load at the same time would have needed a second.
TEST(InputDuringRequestAction, AccessiblePressWaitsForTheLoad) {
    app::programState = {};
    Stage stage;
    stage.server.setKeepAlive(true);
    stage.keepAlive = true;
    stage.connect();
    stage.openMain();
    stage.settle();
    stage.holdNext("page=2");
    Stage::click(stage.main->nextButton());
    stage.awaitHold();
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(stage.main->nextButton());
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->actionInterface(), nullptr);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press comes as a click a moment later; by then it has moved the
    // counters, and its page waits in the queue.
    QObject::connect(stage.main->nextButton(), &QPushButton::clicked, stage.main.get(), [&stage] {
        stage.messages.push_back("pressed: page " + std::to_string(app::programState.rankingPage) +
                                 ", asked " + std::to_string(stage.targets().size()));
    });
    EXPECT_TRUE(waitUntil([&stage] { return !stage.messages.empty(); }));
    stage.release();
    stage.settle();
    stage.server.closeIdleConnections();
    EXPECT_EQ(stage.messages, std::vector<std::string>{"pressed: page 3, asked 2"});
    EXPECT_EQ(stage.targets(), rankingTargets({"2", "3"}));
    EXPECT_EQ(stage.server.connectionCount(), 1);
    EXPECT_EQ(app::programState.rankingPage, 3);
}

}  // namespace
}  // namespace varnel::test
