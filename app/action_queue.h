// The actions of one window that load a page: run one at a time, in the
// order the user made them. What the user does is resolved as it happens:
// the click moves the counters and the buttons, as it would on a site that
// answers at once, and the action keeps the page it resolved, which it asks
// for when its turn comes.
#pragma once

#include <deque>
#include <functional>
#include <utility>

#include "web/event_loop.h"

namespace varnel::app {

class ActionQueue {
public:
    // Called by an action, once, when it is over; later calls, and calls
    // after clear() or once the queue is gone, do nothing.
    using Finish = std::function<void()>;
    using Action = std::function<void(Finish finish)>;

    // `idle`: told each time the last action is over.
    explicit ActionQueue(std::function<void()> idle = {}) : idle_(std::move(idle)) {}

    // Runs the action now when none runs, else when its turn comes.
    void add(Action action);
    // Drops the actions waiting, and lets the running one go: its window has
    // closed, and it has ended its own load.
    void clear();
    bool busy() const { return running_ || !waiting_.empty(); }

private:
    void finished();
    void runNext();

    std::function<void()> idle_;
    std::deque<Action> waiting_;
    bool running_ = false;
    bool pumping_ = false;
    // The running action's finish; revoked when it is over or let go, so a
    // late call cannot end the action after it.
    web::Lifetime runningAction_;
};

}  // namespace varnel::app
