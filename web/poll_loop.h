// An EventLoop on poll(), for callers without a loop of their own: the
// synchronous fetchPage(), the command-line tool, tests.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "web/event_loop.h"

namespace varnel::web {

class PollLoop final : public EventLoop {
public:
    void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }
    void watchSocket(int socket, unsigned events) override;
    void forgetSocket(int socket) override { sockets_.erase(socket); }
    void setTimer(std::optional<std::chrono::milliseconds> delay) override;
    void post(std::function<void()> task) override { tasks_.push_back(std::move(task)); }

    // Turns the loop until `done` says so, waiting in poll() meanwhile, or
    // until nothing is left that could happen.
    void runUntil(const std::function<bool()>& done);

private:
    using Clock = std::chrono::steady_clock;
    // One turn: the sockets that are ready and the timer when it is due, then
    // the tasks posted before the turn; it waits in poll() only when no task
    // is waiting. False when there is nothing left to wait for.
    bool turn();

    Handlers handlers_;
    std::map<int, unsigned> sockets_;  // watched: socket -> events
    std::optional<Clock::time_point> timer_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace varnel::web
