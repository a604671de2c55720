// What the windows ask of the desktop around them: a message box over a
// window, and an address handed to the default browser. Each window is handed
// its desktop when it is made; the program hands the real one.
#pragma once

#include <functional>

#include "text/text.h"

class QWidget;

namespace varnel::app {

class Desktop {
public:
    virtual ~Desktop() = default;

    // Modal, one OK button, no icon, over `owner`; returns at once, and
    // `closed` runs once the user has closed it.
    virtual void showMessageBox(QWidget* owner, const Text& text, const Text& title,
                                std::function<void()> closed) = 0;
    // The empty text is handed over as it is.
    virtual void openInBrowser(const Text& address) = 0;
};

// The user's desktop: Qt's message box and the desktop's default browser.
class SystemDesktop final : public Desktop {
public:
    void showMessageBox(QWidget* owner, const Text& text, const Text& title,
                        std::function<void()> closed) override;
    void openInBrowser(const Text& address) override;
};

}  // namespace varnel::app
