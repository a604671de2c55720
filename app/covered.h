// Whether a window is covered by a modal window of the program.
#pragma once

class QWidget;

namespace varnel::app {

// Whether a modal window other than `window` itself is open over it. Input
// that reaches a covered window another way than the pointer or the keyboard
// (a screen reader's press) is refused then, as a click is.
bool isCovered(const QWidget* window);

}  // namespace varnel::app
