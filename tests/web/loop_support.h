// What the tests of page requests on a loop of their own share: a clock that
// stands still until the test moves it, and a count another thread can wait on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "web/pace_watch.h"

namespace varnel::test {

// The clock a PageClient measures its limits on. It stands still until the
// test moves it, so a silence as long as a limit passes at once, and it
// counts its reads: the client reads it once per look at its limits (after
// each socket action and on each tick while a transfer runs). Used on the
// test's own thread only, where the test turns the loop.
class TestClock {
public:
    web::FetchClock source() const {
        return [state = state_] {
            ++state->reads;
            return state->now;
        };
    }
    void advance(std::chrono::milliseconds by) const { state_->now += by; }
    int reads() const { return state_->reads; }

private:
    struct State {
        web::FetchTime now{};
        int reads = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A count one thread raises and another waits on: the server's steps and the
// test's go-aheads. A wait is bounded only so that a broken test ends.
class Gate {
public:
    void raise(int to) {
        {
            const std::lock_guard lock(mutex_);
            if (to > value_) value_ = to;
        }
        changed_.notify_all();
    }
    // Whether the count reached `at`.
    bool await(int at) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return value_ >= at; });
    }
    int value() const {
        const std::lock_guard lock(mutex_);
        return value_;
    }
    // Lets every wait through: a test that ends early frees the server.
    void open() { raise(1 << 30); }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int value_ = 0;
};

}  // namespace varnel::test
