// Working-set trimming, the program's housekeeping beside its appearance: a
// timer on the main window hands the process's free memory back to the
// system while the window lives.
#pragma once

#include <functional>
#include <optional>

class QWidget;

namespace varnel::look {

inline constexpr int kDefaultTrimInterval = 3000;  // ms
inline constexpr int kMinTrimInterval = 1000;      // ms, smallest supplied interval accepted
// The timer's object name (memory optimisation), in UTF-8 as Qt takes it.
inline constexpr const char* kTrimTimerName = "内存_优化";

// What a tick of the timer runs.
using Trim = std::function<void()>;

// The interval the timer runs at, in ms: 3000 unless an interval of at least
// 1000 was supplied. A supplied interval under 1000 is replaced, not raised.
int trimInterval(std::optional<int> interval);

// Hands the heap memory that is free back to the system.
void trimWorkingSet();

// Starts (or replaces) the trim timer on `window`, running `trim` at each
// tick; no interval: 3000 ms. Returns true when a timer runs. The timer is the
// window's child, so no trim comes once the window is gone.
bool startMemoryTrim(QWidget* window, std::optional<int> interval = std::nullopt,
                     Trim trim = trimWorkingSet);

}  // namespace varnel::look
