// What the windows ask of Qt: text crossing to and from the widgets, the
// message box, the default browser, and the seams that tests use to answer
// the modal parts without blocking.
#pragma once

#include <functional>

#include "text/text.h"

class QDialog;
class QLabel;
class QPushButton;
class QString;
class QWidget;

namespace varnel::app {

// Texts cross into QString only at the widgets.
QString toQString(const Text& text);
Text fromQString(const QString& text);
// A caption written in the source as UTF-8, as a widget string.
QString caption(const char* utf8);

// A control with its object name, caption and place in the parent's client area.
// Buttons never become default buttons: Enter clicks the one with the focus.
QPushButton* makeButton(QWidget* parent, const char* name, const char* text, int x, int y, int w,
                        int h);
QLabel* makeLabel(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h);

// Replaceable steps; empty means the real thing.
struct Hooks {
    // Instead of the modal message box.
    std::function<void(const Text& text, const Text& title)> messageBox;
    // Instead of handing an address to the default browser.
    std::function<void(const Text& address)> openUrl;
    // Called with each fresh search window just before it runs modally.
    std::function<void(QDialog& window)> searchWindowOpened;
};
Hooks& hooks();

// Modal, one OK button, no icon, over `owner`; returns at once, and
// `closed` runs once the user has closed it.
void showMessageBox(QWidget* owner, const Text& text, const Text& title,
                    std::function<void()> closed);
// The empty text is handed over as it is.
void openInBrowser(const Text& address);

// Whether a modal window other than `window` itself is open over it. Input
// that reaches a covered window another way than the pointer or the keyboard
// (a screen reader's press) is refused then, as a click is.
bool isCovered(const QWidget* window);

// SIGTERM, as a desktop session ends its programs (at logout, or on Wayland,
// where there is no session protocol), closes every window as its close
// button does, ending its load at once; the program then exits normally. A second SIGTERM ends the
// process as usual.
void closeWindowsOnTerminate();

}  // namespace varnel::app
