#include "app/qt_event_loop.h"

#include <QSocketNotifier>

namespace varnel::app {

QtEventLoop::QtEventLoop() {
    timer_.setSingleShot(true);
    // libcurl asks for a millisecond or two at times; a coarse timer may fire 5 % late.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (handlers_.timerDue) handlers_.timerDue();
    });
}

QtEventLoop::~QtEventLoop() = default;

void QtEventLoop::watchSocket(int socket, unsigned events) {
    Watch& watch = watches_[socket];
    this->watch(watch.read, socket, kReadable, (events & kReadable) != 0);
    this->watch(watch.write, socket, kWritable, (events & kWritable) != 0);
}

void QtEventLoop::watch(std::unique_ptr<QSocketNotifier>& notifier, int socket, unsigned event,
                        bool on) {
    if (!notifier) {
        if (!on) return;
        notifier = std::make_unique<QSocketNotifier>(
            socket, event == kReadable ? QSocketNotifier::Read : QSocketNotifier::Write);
        connect(notifier.get(), &QSocketNotifier::activated, this, [this, socket, event] {
            if (handlers_.socketReady) handlers_.socketReady(socket, event);
        });
    }
    notifier->setEnabled(on);
}

void QtEventLoop::forgetSocket(int socket) {
    // The notifiers go before the socket is closed, so the loop never waits
    // on a number the system may hand out again. One of them may be the one
    // whose activation led here: Qt lets a notifier be deleted from its own
    // signal.
    watches_.erase(socket);
}

void QtEventLoop::setTimer(std::optional<std::chrono::milliseconds> delay) {
    if (!delay) {
        timer_.stop();
        return;
    }
    timer_.start(*delay);
}

void QtEventLoop::post(std::function<void()> task) {
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

}  // namespace varnel::app
