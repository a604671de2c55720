// What the windows ask of Qt: text crossing to and from the widgets, the
// message box, the default browser, letting events run, and the seams that
// tests use to answer the modal parts without blocking.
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
// Buttons never become default buttons, so Enter belongs to the edit box alone.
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

// Lets pending window events run (clicks, keys, menu choices, timers, painting).
void processEvents();
// Modal, one OK button, no icon; returns when closed.
void showMessageBox(const Text& text, const Text& title);
// The empty text is handed over as it is.
void openInBrowser(const Text& address);

// SIGTERM, as a desktop session ends its programs (at logout, or on Wayland,
// where there is no session protocol), closes every window as its close
// button does, ending a request that waits at once; the program then exits
// normally. A second SIGTERM ends the process as usual.
void closeWindowsOnTerminate();

// A window the user has closed stays closed: a load still running in it stops.
void markClosed(QWidget* window);
bool isClosed(const QWidget* window);

// Wait cursor while a request blocks the one thread.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    // Back to the ordinary cursor before the destructor; later calls do nothing.
    void release();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool active_ = true;
};

}  // namespace varnel::app
