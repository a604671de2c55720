// While a handler loads a page, the one thread keeps running the event loop,
// so the windows repaint, timers fire and the window manager's close request
// is handled. What the user does meanwhile is held back and handled once that
// handler has finished entirely (its rows, its message box, the search's
// keyword), in the order it came:
//
// - a press acts on what was under the pointer when it was pressed: the same
//   button, the same row of a list (found again where it is now), or nothing
//   when that row is no longer shown;
// - keys go to the window they were typed into, or to the modal window that
//   held input opened meanwhile (it takes the input that follows);
// - a handler reached without an input event (a screen reader's press, a
//   shortcut) waits its turn the same way: a load never starts inside another;
// - Escape in a dialog is a request to cancel: it is acted on at once.
//
// Why not the event loop's own ExcludeUserInputEvents: on X11 it also holds
// back the window manager's close request (WM_DELETE_WINDOW counts as user
// input there), so a window could not be closed while a request waits.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class QWindow;

namespace varnel::app {

class InputHold : public QObject {
    Q_OBJECT
public:
    static InputHold& instance();

    // While one lives, input addressed to the windows that existed when the
    // first began is held back. A window opened meanwhile (the handler's own
    // message box) takes its input as usual.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // Whether input is held back while the handler runs.
    enum class While {
        kHolding,  // a handler that loads a page
        kFree,     // one that opens a modal window or acts at once
    };
    // Runs a handler of `owner` at once, or, while another handler runs,
    // after what is held so far; either way only if the owner's window is
    // still there and not covered by a modal window.
    static void handle(QWidget* owner, std::function<void()> handler,
                       While during = While::kHolding);

    bool holding() const { return scopes_ > 0; }
    // Input events and handlers waiting their turn.
    std::size_t heldCount() const { return held_.size(); }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    struct Pointer;
    struct Gesture;
    struct Held;

    InputHold();
    ~InputHold() override;

    void begin();
    void end();
    void install();
    void uninstall();
    bool holdsFor(const QWindow* window) const;
    void hold(QObject* receiver, QEvent* event);
    void queueRelease();
    // Hands on the oldest held item; the next follows in a later turn of
    // whatever event loop runs then.
    void releaseNext();
    void deliver(Held& item);
    void deliverPointer(Held& item);
    // Whether a held press still finds what it was on (and where it is now).
    static bool judge(Gesture& gesture, const QWindow* window);
    static void run(const std::function<void()>& handler, While during);
    // The owner's window is still there and no modal window covers it.
    static bool mayRun(const QWidget* owner);

    std::deque<std::unique_ptr<Held>> held_;
    // The windows whose input a running handler holds back.
    std::vector<QPointer<QWindow>> heldWindows_;
    // The press being held and what follows it until every button is up.
    std::shared_ptr<Gesture> gesture_;
    int scopes_ = 0;
    bool installed_ = false;
    bool releaseQueued_ = false;
    // The held event being handed on: it passes the filter.
    const QEvent* delivering_ = nullptr;
};

}  // namespace varnel::app
