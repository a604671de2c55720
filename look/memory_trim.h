// Periodic trimming of the process's memory while the main window lives.
#pragma once

class QWidget;

namespace varnel::look {

inline constexpr int kDefaultTrimInterval = 3000;  // ms
inline constexpr int kMinTrimInterval = 1000;      // ms, smallest supplied interval accepted
// The timer's object name (memory optimisation), in UTF-8 as Qt takes it.
inline constexpr const char* kTrimTimerName = "内存_优化";

// The interval the timer runs at: 3000 ms unless an interval of at least
// 1000 ms was supplied. A supplied interval under 1000 is replaced, not raised.
int trimInterval(int interval, bool intervalSupplied);

// Starts (or replaces) the trim timer on `window`. Returns true when a timer runs.
// The timer is the window's child, so no trim comes once the window is gone.
bool startMemoryTrim(QWidget* window, int interval, bool intervalSupplied);
// Hands the heap memory that is free back to the system.
void trimWorkingSet();

}  // namespace varnel::look
