// The slow-transfer rule of a page request.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>

namespace varnel::web {

using FetchTime = std::chrono::steady_clock::time_point;
// The clock the slow-transfer rule and the total bound are measured on;
// empty: the steady clock. A test hands in a clock that stands still until it
// moves it, so a silence as long as a limit passes without waiting for it.
using FetchClock = std::function<FetchTime()>;

// A transfer ends when the last `window` brought fewer than `bytes`, counted
// from when it started (start() comes first). It keeps only the marks that
// can still decide, so a fast transfer costs a few entries.
class PaceWatch {
public:
    PaceWatch(std::chrono::milliseconds window, std::uint64_t bytes);
    void start(FetchTime at, std::uint64_t moved);
    // Whether the transfer, having moved `moved` bytes in all by `now`, is too slow.
    bool tooSlow(FetchTime now, std::uint64_t moved);

private:
    struct Mark {
        FetchTime at;
        std::uint64_t moved;
    };
    std::chrono::milliseconds window_;
    std::uint64_t bytes_;
    std::deque<Mark> marks_;
};

}  // namespace varnel::web
