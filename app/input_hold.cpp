#include "app/input_hold.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

namespace varnel::app {

namespace {

// What the user does to a window: pointer, wheel, keys, touch, pen, and the
// shortcuts and context menus that keys and buttons turn into.
bool isUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::NativeGesture:
            return true;
        default:
            return false;
    }
}

}  // namespace

InputHold& InputHold::instance() {
    static InputHold* hold = new InputHold();  // lives as long as the process
    return *hold;
}

InputHold::Scope::Scope() { instance().begin(); }

InputHold::Scope::~Scope() { instance().end(); }

void InputHold::runEvents() {
    const Scope scope;
    QCoreApplication::processEvents();
}

void InputHold::begin() {
    ++scopes_;
    if (!installed_ && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installEventFilter(this);
        installed_ = true;
    }
}

void InputHold::end() {
    if (--scopes_ > 0) return;
    if (held_.empty()) {
        if (installed_ && QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->removeEventFilter(this);
        installed_ = false;
        return;
    }
    queueRelease();
}

bool InputHold::eventFilter(QObject* receiver, QEvent* event) {
    if (!isUserInput(event->type()) || event == delivering_) return false;
    if (scopes_ == 0 && held_.empty()) return false;
    // Input reaches a window through its QWindow first; what the window then
    // hands to its widgets belongs to that delivery. A shortcut is dispatched
    // instead of its key press, straight to its owner.
    if (!receiver->isWindowType() && event->type() != QEvent::Shortcut) return false;
    held_.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
    return true;
}

void InputHold::queueRelease() {
    if (releaseQueued_) return;
    releaseQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            releaseQueued_ = false;
            release();
        },
        Qt::QueuedConnection);
}

void InputHold::release() {
    // A handler may start a request (then the rest waits for its end) or run
    // events (then this is entered again and goes on with the next one).
    while (scopes_ == 0 && !held_.empty()) {
        Held next = std::move(held_.front());
        held_.pop_front();
        // A window closed meanwhile takes no more input.
        if (next.receiver.isNull()) continue;
        if (auto* window = qobject_cast<QWindow*>(next.receiver.data());
            window != nullptr && !window->isVisible())
            continue;
        const QEvent* outer = delivering_;
        delivering_ = next.event.get();
        QCoreApplication::sendEvent(next.receiver.data(), next.event.get());
        delivering_ = outer;
    }
    if (scopes_ == 0 && held_.empty() && installed_) {
        QCoreApplication::instance()->removeEventFilter(this);
        installed_ = false;
    }
}

}  // namespace varnel::app
