/*
 * Tests the trim timer that startMemoryTrim places on a window. trimInterval picks the timer's
 * interval from an optional value. A second start leaves one timer, with the newer interval and
 * trim. The window owns the timer and its trim callback, so both are destroyed with it, and a null
 * window is refused.
 */
#include "look/memory_trim.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include <climits>
#include <memory>
#include <optional>

namespace {

// Finds the trim timers by object name among the window's direct children only, so a count of one
// shows a repeated start did not add a timer.
QList<QTimer*> trimTimers(QWidget& window) {
    return window.findChildren<QTimer*>(QString::fromUtf8("内存_优化"), Qt::FindDirectChildrenOnly);
}

TEST(MemoryTrim, IntervalRule) {
    struct Case {
        const char* name;
        int interval;
        bool supplied;
        int expected;
    };
    // Without a supplied value the result is 3000 whatever the number. A supplied value of 1000 or
    // more is kept. Anything lower, including -1 and INT_MIN, falls back to 3000 rather than being
    // raised to 1000.
    const Case cases[] = {
        {"the start-up call: 0, not supplied", 0, false, 3000},
        {"5000 not supplied is ignored", 5000, false, 3000},
        {"999 is replaced, not raised", 999, true, 3000},
        {"1000 is the smallest taken", 1000, true, 1000},
        {"5000 supplied", 5000, true, 5000},
        {"-1", -1, true, 3000},
        {"most negative", INT_MIN, true, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Holds a value only when supplied, so the first case matches a call with no interval at
        // all.
        const std::optional<int> given = c.supplied ? std::optional(c.interval) : std::nullopt;
        EXPECT_EQ(varnel::look::trimInterval(given), c.expected);

        // A fresh window per case, so the count of one reflects this start alone.
        QWidget window;
        EXPECT_TRUE(varnel::look::startMemoryTrim(&window, given));
        const auto timers = trimTimers(window);
        ASSERT_EQ(timers.size(), 1);
        EXPECT_EQ(timers.front()->interval(), c.expected);
        EXPECT_TRUE(timers.front()->isActive());
    }
}

TEST(MemoryTrim, ASecondStartReplacesTheFirst) {
    QWidget window;
    ASSERT_TRUE(varnel::look::startMemoryTrim(&window));
    ASSERT_TRUE(varnel::look::startMemoryTrim(&window, 2000));
    const auto timers = trimTimers(window);
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers.front()->interval(), 2000);
}

TEST(MemoryTrim, TheTimerRunsItsTrimAndDiesWithItsWindow) {
    int trims = 0;
    // Held by the trim the timer runs: gone once nothing can run it.
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> trimHeld = held;
    auto* window = new QWidget;
    ASSERT_TRUE(varnel::look::startMemoryTrim(window, 1000, [&trims, held] { ++trims; }));
    // Drops the test's own reference, leaving the lambda's copy as the only owner; expiry after
    // the window is deleted then shows the trim was destroyed too.
    held.reset();
    QPointer<QTimer> timer = trimTimers(*window).front();
    QSignalSpy ticks(timer.data(), &QTimer::timeout);
    // Runs the event loop until the 1000 ms timer fires at least once, giving up after 10 seconds.
    EXPECT_TRUE(ticks.wait(10'000));
    // Each tick is a trim.
    EXPECT_EQ(trims, ticks.count());
    EXPECT_GE(trims, 1);
    delete window;
    // No trim comes once the window is gone: the timer and its trim went with it.
    EXPECT_TRUE(timer.isNull());
    EXPECT_TRUE(trimHeld.expired());
}

// A second start hands the timer its new trim; the first no longer runs.
TEST(MemoryTrim, ASecondStartRunsItsOwnTrim) {
    QWidget window;
    int first = 0;
    int second = 0;
    ASSERT_TRUE(varnel::look::startMemoryTrim(&window, 1000, [&first] { ++first; }));
    ASSERT_TRUE(varnel::look::startMemoryTrim(&window, 1000, [&second] { ++second; }));
    // Spies on the one timer left; the first trim must not have run even once.
    QSignalSpy ticks(trimTimers(window).front(), &QTimer::timeout);
    EXPECT_TRUE(ticks.wait(10'000));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, ticks.count());
}

TEST(MemoryTrim, NoWindowNoTimer) { EXPECT_FALSE(varnel::look::startMemoryTrim(nullptr)); }

}  // namespace
