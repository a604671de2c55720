#include "app/action_queue.h"

#include <utility>

namespace varnel::app {

void ActionQueue::add(Action action) {
    waiting_.push_back(std::move(action));
    runNext();
}

void ActionQueue::clear() {
    waiting_.clear();
    running_ = false;
    runningAction_.revoke();
}

void ActionQueue::finished() {
    runningAction_.revoke();
    running_ = false;
    runNext();
}

void ActionQueue::runNext() {
    // An action that is over at once hands on here, not by calling in again.
    if (pumping_) return;
    pumping_ = true;
    while (!running_ && !waiting_.empty()) {
        Action action = std::move(waiting_.front());
        waiting_.pop_front();
        running_ = true;
        action(runningAction_.guard([this] { finished(); }));
    }
    pumping_ = false;
    if (!busy() && idle_) idle_();
}

}  // namespace varnel::app
