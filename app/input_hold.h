// While a page request waits on the network the one thread keeps running the
// event loop, so the windows repaint, timers fire and the window manager's
// close request is handled. The user's input is held back meanwhile and
// handled once the request is over, in the order it came, so no handler runs
// in the middle of a request and no load starts from input held back.
//
// Why not the event loop's own ExcludeUserInputEvents: on X11 it also holds
// back the window manager's close request (WM_DELETE_WINDOW counts as user
// input there), so a window could not be closed while a request waits.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <deque>
#include <memory>

namespace varnel::app {

class InputHold : public QObject {
    Q_OBJECT
public:
    static InputHold& instance();

    // While one lives, input addressed to the windows is held back.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // Runs pending events with input held back: one turn of a request's wait.
    static void runEvents();

    bool holding() const { return scopes_ > 0; }
    // Input events waiting to be handled.
    std::size_t heldCount() const { return held_.size(); }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    InputHold() = default;

    void begin();
    void end();
    void queueRelease();
    // Hands the held input on, oldest first, while no request waits.
    void release();

    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    std::deque<Held> held_;
    int scopes_ = 0;
    bool installed_ = false;
    bool releaseQueued_ = false;
    // The held event being handed on: it passes the filter.
    const QEvent* delivering_ = nullptr;
};

}  // namespace varnel::app
