#include "app/input_hold.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <optional>

#include "app/toolkit.h"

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

bool isMouse(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

// The widget a top-level window shows.
QWidget* widgetOf(const QWindow* window) {
    if (window == nullptr) return nullptr;
    const auto widgets = QApplication::topLevelWidgets();
    const auto found = std::find_if(widgets.begin(), widgets.end(),
                                    [window](QWidget* w) { return w->windowHandle() == window; });
    return found == widgets.end() ? nullptr : *found;
}

// The window a held event is addressed to: input reaches a window through its
// QWindow first, and what the window then hands to its widgets belongs to that
// delivery. A shortcut goes straight to its owner and typed text from an
// input method to the focus widget: they count for the owner's window.
QWindow* windowFor(QObject* receiver, QEvent::Type type) {
    if (receiver->isWindowType()) return static_cast<QWindow*>(receiver);
    if (type != QEvent::Shortcut && type != QEvent::InputMethod) return nullptr;
    auto* widget = qobject_cast<QWidget*>(receiver);
    return widget != nullptr ? widget->window()->windowHandle() : nullptr;
}

// Input to this window would be refused: another window is modal over it.
bool blockedByModal(const QWindow* window) {
    const QWindow* modal = QGuiApplication::modalWindow();
    if (modal == nullptr || window->type() == Qt::Popup) return false;
    for (const QWindow* w = window; w != nullptr; w = w->transientParent()) {
        if (w == modal) return false;
    }
    return true;
}

// Escape in a dialog asks to close it: a request to cancel, never held.
bool isCancel(const QEvent* event, const QWindow* window) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
           qobject_cast<QDialog*>(widgetOf(window)) != nullptr;
}

}  // namespace

// A pointer event as values: the event's own point is shared with the
// pointer's later events, so a held copy would read where the pointer is now.
struct InputHold::Pointer {
    QEvent::Type type = QEvent::None;
    QPointF local{}, scene{}, global{};
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons{};
    Qt::KeyboardModifiers modifiers{};
    Qt::MouseEventSource source = Qt::MouseEventNotSynthesized;
    const QPointingDevice* device = nullptr;
    quint64 timestamp = 0;
    // A press the window system has also sent as a double-click.
    bool doubleClick = false;
    // A wheel turn.
    QPoint pixelDelta{}, angleDelta{};
    Qt::ScrollPhase phase = Qt::NoScrollPhase;
    bool inverted = false;
};

// A press and everything up to the release of its last button: what was
// under the pointer at the press, and whether it is still there.
struct InputHold::Gesture {
    enum class Verdict { kOpen, kDeliver, kDrop };
    // The widget that was pressed; none when the window shows no widget.
    QPointer<QWidget> target;
    bool hasTarget = false;
    QPoint windowPos;
    // A press on the rows of a list: the row under the pointer, if any.
    QPointer<QAbstractItemView> view;
    QPoint viewportPos;
    QPersistentModelIndex row;
    bool onRow = false;
    int rowTop = 0;
    // Decided when the press is handed on.
    Verdict verdict = Verdict::kOpen;
    QPointF shift;
};

struct InputHold::Held {
    // The window the input was addressed to, or a handler's owner.
    QPointer<QObject> receiver;
    // A key, shortcut, touch or other event, as it came.
    std::unique_ptr<QEvent> event;
    // A mouse, wheel or enter event, as values.
    std::optional<Pointer> pointer;
    std::shared_ptr<Gesture> gesture;
    // A handler waiting its turn.
    std::function<void()> handler;
    While during = While::kHolding;
};

namespace {

// A mouse event handed on again, with the fields a fresh one cannot be given.
class ReplayedMouseEvent : public QMouseEvent {
public:
    ReplayedMouseEvent(QEvent::Type type, QPointF local, QPointF scene, QPointF global,
                       Qt::MouseButton button, Qt::MouseButtons buttons,
                       Qt::KeyboardModifiers modifiers, const QPointingDevice* device,
                       Qt::MouseEventSource source, bool doubleClick)
        : QMouseEvent(type, local, scene, global, button, buttons, modifiers, device) {
        m_source = source;
        m_doubleClick = doubleClick ? 1 : 0;
    }
};

}  // namespace

InputHold::InputHold() = default;
InputHold::~InputHold() = default;

InputHold& InputHold::instance() {
    static InputHold* hold = new InputHold();  // lives as long as the process
    return *hold;
}

InputHold::Scope::Scope() { instance().begin(); }

InputHold::Scope::~Scope() { instance().end(); }

void InputHold::handle(QWidget* owner, std::function<void()> handler, While during) {
    InputHold& self = instance();
    if (self.scopes_ == 0) {
        // As a click would be refused there, so is a press that comes
        // another way (a screen reader's) while a modal window covers it.
        if (mayRun(owner)) run(handler, during);
        return;
    }
    Held item;
    item.receiver = owner;
    item.handler = std::move(handler);
    item.during = during;
    self.held_.push_back(std::make_unique<Held>(std::move(item)));
}

bool InputHold::mayRun(const QWidget* owner) {
    if (owner == nullptr || isClosed(owner->window())) return false;
    const QWindow* window = owner->window()->windowHandle();
    return window == nullptr || !blockedByModal(window);
}

void InputHold::run(const std::function<void()>& handler, While during) {
    if (during == While::kHolding) {
        const Scope scope;
        handler();
    } else {
        handler();
    }
}

void InputHold::begin() {
    if (scopes_++ == 0) {
        heldWindows_.clear();
        for (QWindow* window : QGuiApplication::allWindows()) heldWindows_.emplace_back(window);
    }
    install();
}

void InputHold::end() {
    if (--scopes_ > 0) return;
    heldWindows_.clear();
    if (held_.empty()) {
        uninstall();
        return;
    }
    queueRelease();
}

void InputHold::install() {
    if (installed_ || QCoreApplication::instance() == nullptr) return;
    QCoreApplication::instance()->installEventFilter(this);
    installed_ = true;
}

void InputHold::uninstall() {
    if (!installed_ || QCoreApplication::instance() == nullptr) return;
    QCoreApplication::instance()->removeEventFilter(this);
    installed_ = false;
}

bool InputHold::holdsFor(const QWindow* window) const {
    if (scopes_ > 0) {
        return std::any_of(heldWindows_.begin(), heldWindows_.end(),
                           [window](const QPointer<QWindow>& w) { return w == window; });
    }
    // Held input is being handed on: what comes now waits behind it.
    return !held_.empty();
}

bool InputHold::eventFilter(QObject* receiver, QEvent* event) {
    if (!isUserInput(event->type()) || event == delivering_) return false;
    const QWindow* window = windowFor(receiver, event->type());
    if (window == nullptr || !holdsFor(window) || isCancel(event, window)) return false;
    hold(receiver, event);
    return true;
}

void InputHold::hold(QObject* receiver, QEvent* event) {
    Held item;
    item.receiver = receiver;
    const QEvent::Type type = event->type();
    if (isMouse(type)) {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        Pointer p{.type = type,
                  .local = mouse->position(),
                  .scene = mouse->scenePosition(),
                  .global = mouse->globalPosition(),
                  .button = mouse->button(),
                  .buttons = mouse->buttons(),
                  .modifiers = mouse->modifiers(),
                  .source = mouse->source(),
                  .device = mouse->pointingDevice(),
                  .timestamp = mouse->timestamp()};
        if (type == QEvent::MouseButtonPress && mouse->buttons() == mouse->button()) {
            // A first button down: the gesture is on what is under the pointer now.
            gesture_ = std::make_shared<Gesture>();
            gesture_->windowPos = p.local.toPoint();
            if (QWidget* top = widgetOf(static_cast<QWindow*>(receiver))) {
                QWidget* under = top->childAt(gesture_->windowPos);
                if (under == nullptr) under = top;
                gesture_->target = under;
                gesture_->hasTarget = true;
                auto* view = qobject_cast<QAbstractItemView*>(under->parentWidget());
                if (view != nullptr && view->viewport() == under &&
                    qobject_cast<QHeaderView*>(view) == nullptr) {
                    gesture_->view = view;
                    gesture_->viewportPos = under->mapFrom(top, gesture_->windowPos);
                    const QModelIndex index = view->indexAt(gesture_->viewportPos);
                    gesture_->onRow = index.isValid();
                    if (index.isValid()) {
                        gesture_->row = index;
                        gesture_->rowTop = view->visualRect(index).top();
                    }
                }
            }
        }
        // The window system sends a double-click as a press that says so,
        // then the double-click itself.
        if (type == QEvent::MouseButtonDblClick && !held_.empty() && held_.back()->pointer &&
            held_.back()->pointer->type == QEvent::MouseButtonPress &&
            held_.back()->gesture == gesture_) {
            held_.back()->pointer->doubleClick = true;
        }
        item.gesture = gesture_;
        if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton)
            gesture_.reset();
        item.pointer = p;
    } else if (type == QEvent::Wheel) {
        const auto* wheel = static_cast<const QWheelEvent*>(event);
        item.pointer = Pointer{.type = type,
                               .local = wheel->position(),
                               .global = wheel->globalPosition(),
                               .buttons = wheel->buttons(),
                               .modifiers = wheel->modifiers(),
                               .source = wheel->source(),
                               .device = wheel->pointingDevice(),
                               .timestamp = wheel->timestamp(),
                               .pixelDelta = wheel->pixelDelta(),
                               .angleDelta = wheel->angleDelta(),
                               .phase = wheel->phase(),
                               .inverted = wheel->inverted()};
    } else if (type == QEvent::Enter) {
        const auto* enter = static_cast<const QEnterEvent*>(event);
        item.pointer = Pointer{.type = type,
                               .local = enter->position(),
                               .scene = enter->scenePosition(),
                               .global = enter->globalPosition(),
                               .device = enter->pointingDevice()};
    } else {
        item.event.reset(event->clone());
    }
    held_.push_back(std::make_unique<Held>(std::move(item)));
}

void InputHold::queueRelease() {
    if (releaseQueued_) return;
    releaseQueued_ = true;
    QMetaObject::invokeMethod(this, &InputHold::releaseNext, Qt::QueuedConnection);
}

void InputHold::releaseNext() {
    releaseQueued_ = false;
    // A handler runs: when it ends, the rest follows.
    if (scopes_ > 0) return;
    if (held_.empty()) {
        uninstall();
        return;
    }
    const std::unique_ptr<Held> next = std::move(held_.front());
    held_.pop_front();
    // Queued before it is handed on: if it opens a modal window, that
    // window's event loop hands on the rest, and the window takes it.
    queueRelease();
    deliver(*next);
}

void InputHold::deliver(Held& item) {
    if (item.handler) {
        if (mayRun(qobject_cast<QWidget*>(item.receiver.data()))) run(item.handler, item.during);
        return;
    }
    if (item.pointer) {
        deliverPointer(item);
        return;
    }
    QObject* target = item.receiver.data();
    if (target == nullptr) return;
    const QEvent::Type type = item.event->type();
    const QWindow* window = windowFor(target, type);
    // A window closed meanwhile takes no more input.
    if (window == nullptr || !window->isVisible()) return;
    if (blockedByModal(window)) {
        // Keys typed before a modal window opened go on into it, as the
        // keys typed after; anything else was meant for what it covers.
        // The modal window may not have been given the focus yet.
        QWindow* into = QGuiApplication::focusWindow();
        if (into == nullptr || blockedByModal(into)) into = QGuiApplication::modalWindow();
        if (into == nullptr) return;
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            target = into;
        } else if (type == QEvent::InputMethod) {
            target = into->focusObject();
        } else {
            return;
        }
        if (target == nullptr) return;
    }
    const QEvent* outer = delivering_;
    delivering_ = item.event.get();
    QCoreApplication::sendEvent(target, item.event.get());
    delivering_ = outer;
}

bool InputHold::judge(Gesture& gesture, const QWindow* window) {
    if (!gesture.hasTarget) return true;
    QWidget* top = widgetOf(window);
    // What was pressed has gone.
    if (gesture.target.isNull() || top == nullptr || gesture.target->window() != top ||
        !gesture.target->isVisible())
        return false;
    QAbstractItemView* view = gesture.view.data();
    if (view == nullptr) {
        QWidget* under = top->childAt(gesture.windowPos);
        return (under != nullptr ? under : top) == gesture.target.data();
    }
    // A press beside the rows stays beside them.
    if (!gesture.onRow) return !view->indexAt(gesture.viewportPos).isValid();
    // The same row, wherever it is now; never another one.
    if (!gesture.row.isValid()) return false;
    const QRect now = view->visualRect(gesture.row);
    const int dy = now.top() - gesture.rowTop;
    if (now.isEmpty() || !view->viewport()->rect().contains(gesture.viewportPos + QPoint(0, dy)))
        return false;
    gesture.shift = QPointF(0, dy);
    return true;
}

void InputHold::deliverPointer(Held& item) {
    auto* window = qobject_cast<QWindow*>(item.receiver.data());
    Gesture* gesture = item.gesture.get();
    if (window == nullptr || !window->isVisible() || blockedByModal(window)) {
        if (gesture != nullptr) gesture->verdict = Gesture::Verdict::kDrop;
        return;
    }
    QPointF shift;
    if (gesture != nullptr) {
        if (gesture->verdict == Gesture::Verdict::kOpen) {
            gesture->verdict =
                judge(*gesture, window) ? Gesture::Verdict::kDeliver : Gesture::Verdict::kDrop;
        }
        if (gesture->verdict == Gesture::Verdict::kDrop) return;
        shift = gesture->shift;
    }
    const Pointer& p = *item.pointer;
    std::unique_ptr<QEvent> event;
    if (p.type == QEvent::Wheel) {
        auto wheel =
            std::make_unique<QWheelEvent>(p.local, p.global, p.pixelDelta, p.angleDelta, p.buttons,
                                          p.modifiers, p.phase, p.inverted, p.source, p.device);
        wheel->setTimestamp(p.timestamp);
        event = std::move(wheel);
    } else if (p.type == QEvent::Enter) {
        event = std::make_unique<QEnterEvent>(p.local, p.scene, p.global, p.device);
    } else {
        auto mouse = std::make_unique<ReplayedMouseEvent>(
            p.type, p.local + shift, p.scene + shift, p.global + shift, p.button, p.buttons,
            p.modifiers, p.device, p.source, p.doubleClick);
        mouse->setTimestamp(p.timestamp);
        event = std::move(mouse);
    }
    const QEvent* outer = delivering_;
    delivering_ = event.get();
    QCoreApplication::sendEvent(window, event.get());
    delivering_ = outer;
}

}  // namespace varnel::app
