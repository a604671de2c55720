// The loop that drives page requests: the caller's own. The windows hand in
// one on Qt's loop; the synchronous fetchPage() runs one on poll(). Nothing in
// web/ waits: it watches sockets, arms a timer and posts work through this.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace varnel::web {

class EventLoop {
public:
    // What a socket is watched for; kNone stops watching it.
    enum Events : unsigned { kNone = 0, kReadable = 1, kWritable = 2 };

    // Called back by the loop, never from inside one of its own calls below.
    struct Handlers {
        std::function<void(int socket, unsigned events)> socketReady;
        std::function<void()> timerDue;
    };

    virtual ~EventLoop() = default;

    // Set once, by the client the loop drives.
    virtual void setHandlers(Handlers handlers) = 0;
    // Reports `socket` when it becomes ready for any of `events`, until
    // watched for other events or for none.
    virtual void watchSocket(int socket, unsigned events) = 0;
    // The socket is about to be closed: whatever the loop keeps for it goes first.
    virtual void forgetSocket(int socket) = 0;
    // Arms the one timer to fire once after `delay`; none disarms it.
    virtual void setTimer(std::optional<std::chrono::milliseconds> delay) = 0;
    // Runs `task` on a later turn of the loop.
    virtual void post(std::function<void()> task) = 0;
};

}  // namespace varnel::web
