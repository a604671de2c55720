// A window's actions, one at a time: an action's finish ends that action
// only, once. A late call (a second one, one after the window cleared the
// queue, one after the queue went) never ends the action that runs after it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/action_queue.h"

namespace varnel::app {
namespace {

TEST(ActionQueueTest, ALateFinishLeavesTheActionAfterItRunning) {
    std::vector<std::string> ran;
    int idles = 0;
    ActionQueue queue([&idles] { ++idles; });
    std::vector<ActionQueue::Finish> finishes;
    const auto action = [&](const std::string& name) {
        return [&ran, &finishes, name](ActionQueue::Finish finish) {
            ran.push_back(name);
            finishes.push_back(std::move(finish));
        };
    };
    queue.add(action("a"));
    queue.add(action("b"));
    finishes[0]();
    finishes[0]();  // twice: b runs on
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(queue.busy());

    queue.clear();  // b is let go; its load never tells
    queue.add(action("c"));
    finishes[1]();  // it does all the same: c runs on
    EXPECT_TRUE(queue.busy());
    EXPECT_EQ(idles, 0);
    finishes[2]();
    EXPECT_FALSE(queue.busy());
    EXPECT_EQ(idles, 1);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
}

// The window, and its queue with it, may go before a finish it handed out.
TEST(ActionQueueTest, AFinishOnceTheQueueHasGoneDoesNothing) {
    int idles = 0;
    ActionQueue::Finish late;
    auto queue = std::make_unique<ActionQueue>([&idles] { ++idles; });
    queue->add([&late](ActionQueue::Finish finish) { late = std::move(finish); });
    queue.reset();
    late();
    EXPECT_EQ(idles, 0);
}

}  // namespace
}  // namespace varnel::app
