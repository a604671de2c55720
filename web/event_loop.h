// The loop that drives page requests: the caller's own. The windows hand in
// one on Qt's loop; the synchronous fetchPage() runs one on poll(). Nothing in
// web/ waits: it watches sockets, arms a timer and posts work through this.
// Beside it, Lifetime: every layer's way to make what runs later run only
// while its owner lives.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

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

// How a continuation runs only while its owner lives: the owner keeps a
// Lifetime and hands out what is to run later through guard(). A guarded
// continuation called once the owner is gone, or after revoke(), does nothing.
// One that runs may destroy its owner: it keeps its own copy of what it runs.
// Everything on the owner's thread.
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    // `task`, run with whatever the continuation is called with, as long as
    // this lives and has not been revoked since.
    template <class Task>
    auto guard(Task task) const {
        return [alive = std::weak_ptr<const Token>(token_),
                task = std::move(task)](auto&&... arguments) mutable {
            if (!alive.expired()) task(std::forward<decltype(arguments)>(arguments)...);
        };
    }
    // Every continuation guarded so far does nothing from now on; those
    // guarded afterwards run.
    void revoke() { token_ = std::make_shared<const Token>(); }

private:
    struct Token {};
    std::shared_ptr<const Token> token_ = std::make_shared<const Token>();
};

}  // namespace varnel::web
