// Periodic trimming of the process's memory while the main window lives.
#pragma once

#include <optional>

class QWidget;

namespace varnel::look {

inline constexpr int kDefaultTrimInterval = 3000;  // ms
inline constexpr int kMinTrimInterval = 1000;      // ms, smallest supplied interval accepted
// The timer's object name (memory optimisation), in UTF-8 as Qt takes it.
inline constexpr const char* kTrimTimerName = "内存_优化";

// The interval the timer runs at, in ms: 3000 unless an interval of at least
// 1000 was supplied. A supplied interval under 1000 is replaced, not raised.
int trimInterval(std::optional<int> interval);

// Starts (or replaces) the trim timer on `window`; no interval: 3000 ms.
// Returns true when a timer runs. The timer is the window's child, so no trim
// comes once the window is gone.
bool startMemoryTrim(QWidget* window, std::optional<int> interval = std::nullopt);
// Hands the heap memory that is free back to the system.
void trimWorkingSet();

// Test seam: the timer calls `trim` instead of trimWorkingSet; null restores it.
void setTrimForTesting(void (*trim)());

}  // namespace varnel::look
