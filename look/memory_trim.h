// Periodic trimming of the process's memory while the main window lives.
#pragma once

class QWidget;

namespace varnel::look {

// Starts (or replaces) the trim timer on `window`. Returns true when a timer runs.
bool startMemoryTrim(QWidget* window, int interval, bool intervalSupplied);
void trimWorkingSet();

}  // namespace varnel::look
