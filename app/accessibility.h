// What a screen reader finds in the windows (through Qt's accessibility
// bridge, AT-SPI on Linux):
//
// - each window is a frame named by its title;
// - each list is a table named by the page it shows ("排行榜第 3 页"), whose
//   cells are the ones the user sees, with its column headers even while it
//   is empty (a row's address is not a cell), busy while a page loads into it;
// - the notice over a list (a page that loads a while, failed or came in
//   part) is a notification among the window's controls, named by its text
//   and holding it as a label, the way screen readers expect a notification
//   to read; it is announced when it appears;
// - the search window's page number is a label named "页数" whose text is the
//   number.
//
// Buttons, the keyword box (named by its label, its buddy) and the captions
// are Qt's own.
#pragma once

class QLabel;
class QString;

namespace varnel::app {

// Installs the interfaces above; the windows and lists call it before their
// first control exists, and it acts once per process.
void installAccessibility();

// A label whose accessible name is not its text (the page number) changed
// its text from `before` to what it shows now.
void announceLabelText(QLabel* label, const QString& before);

}  // namespace varnel::app
