#include "look/memory_trim.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <climits>
#include <optional>

namespace {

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
        const std::optional<int> given = c.supplied ? std::optional(c.interval) : std::nullopt;
        EXPECT_EQ(varnel::look::trimInterval(given), c.expected);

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

int g_trims = 0;

TEST(MemoryTrim, TheTimerTrimsAndDiesWithItsWindow) {
    g_trims = 0;
    varnel::look::setTrimForTesting([] { ++g_trims; });
    auto* window = new QWidget;
    ASSERT_TRUE(varnel::look::startMemoryTrim(window, 1000));
    QPointer<QTimer> timer = trimTimers(*window).front();
    QSignalSpy ticks(timer.data(), &QTimer::timeout);
    EXPECT_TRUE(ticks.wait(2500));
    // Each tick is a trim.
    EXPECT_EQ(g_trims, ticks.count());
    EXPECT_GE(g_trims, 1);
    delete window;
    EXPECT_TRUE(timer.isNull());
    // No trim comes once the window is gone.
    const int trimsWhenClosed = g_trims;
    QTest::qWait(1200);
    EXPECT_EQ(g_trims, trimsWhenClosed);
    varnel::look::setTrimForTesting(nullptr);
}

TEST(MemoryTrim, NoWindowNoTimer) { EXPECT_FALSE(varnel::look::startMemoryTrim(nullptr)); }

}  // namespace
