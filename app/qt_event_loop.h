// The loop that drives the windows' page requests: Qt's own, through socket
// notifiers and a timer, so a request never waits inside a handler.
#pragma once

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

#include "web/event_loop.h"

class QSocketNotifier;

namespace varnel::app {

class QtEventLoop final : public QObject, public web::EventLoop {
    Q_OBJECT
public:
    QtEventLoop();
    ~QtEventLoop() override;

    void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }
    void watchSocket(int socket, unsigned events) override;
    void forgetSocket(int socket) override;
    void setTimer(std::optional<std::chrono::milliseconds> delay) override;
    void post(std::function<void()> task) override;

private:
    // One notifier per socket and direction, made when first watched for it.
    struct Watch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };
    void watch(std::unique_ptr<QSocketNotifier>& notifier, int socket, unsigned event, bool on);

    Handlers handlers_;
    std::map<int, Watch> watches_;
    QTimer timer_;
};

}  // namespace varnel::app
