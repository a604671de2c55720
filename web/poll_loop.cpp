#include "web/poll_loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace varnel::web {

void PollLoop::watchSocket(int socket, unsigned events) {
    if (events == kNone) {
        sockets_.erase(socket);
    } else {
        sockets_[socket] = events;
    }
}

void PollLoop::setTimer(std::optional<std::chrono::milliseconds> delay) {
    timer_.reset();
    if (delay) timer_ = Clock::now() + *delay;
}

void PollLoop::runUntil(const std::function<bool()>& done) {
    while (!done() && turn()) {
    }
}

bool PollLoop::turn() {
    // The tasks already posted run in this turn, after the sockets and the
    // timer have been looked at: a task that posts itself again keeps no
    // socket waiting, and a task posted in this turn runs in the next.
    const std::size_t posted = tasks_.size();

    std::vector<pollfd> entries;
    entries.reserve(sockets_.size());
    for (const auto& [socket, events] : sockets_) {
        short wanted = 0;
        if (events & kReadable) wanted |= POLLIN;
        if (events & kWritable) wanted |= POLLOUT;
        entries.push_back({socket, wanted, 0});
    }
    int timeout = -1;
    if (timer_) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(*timer_ - Clock::now()).count();
        timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
    }
    if (posted > 0) timeout = 0;
    if (entries.empty() && timeout < 0) return false;  // nothing is left to happen
    const int ready = ::poll(entries.data(), entries.size(), timeout);
    if (ready < 0 && errno != EINTR && posted == 0) return false;

    // Sockets first: what they brought is in before the timer's checks look.
    for (const pollfd& entry : entries) {
        if (ready <= 0 || entry.revents == 0) continue;
        // An earlier handler may have stopped watching this one.
        if (!sockets_.contains(entry.fd)) continue;
        unsigned events = kNone;
        if (entry.revents & (POLLIN | POLLHUP | POLLERR)) events |= kReadable;
        if (entry.revents & (POLLOUT | POLLERR)) events |= kWritable;
        if (handlers_.socketReady) handlers_.socketReady(entry.fd, events);
    }
    if (timer_ && Clock::now() >= *timer_) {
        timer_.reset();
        if (handlers_.timerDue) handlers_.timerDue();
    }
    for (std::size_t i = 0; i < posted && !tasks_.empty(); ++i) {
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        task();
    }
    return true;
}

}  // namespace varnel::web
