#include "web/pace_watch.h"

namespace varnel::web {

PaceWatch::PaceWatch(std::chrono::milliseconds window, std::uint64_t bytes)
    : window_(window), bytes_(bytes) {}

void PaceWatch::start(FetchTime at, std::uint64_t moved) {
    marks_.clear();
    marks_.push_back({at, moved});
}

bool PaceWatch::tooSlow(FetchTime now, std::uint64_t moved) {
    if (moved > marks_.back().moved) marks_.push_back({now, moved});
    // A span as long as the window is borne; a longer one that brought too
    // little ends the transfer.
    const FetchTime windowStart = now - window_;
    // Of the marks before the window, only the newest says what it brought.
    while (marks_.size() > 1 && marks_[1].at < windowStart) marks_.pop_front();
    // A mark `bytes_` or more behind the newest count can never decide: the
    // newest such one gives the same answer.
    while (marks_.size() > 1 && marks_[1].moved + bytes_ <= moved) marks_.pop_front();
    return marks_.front().at < windowStart && moved - marks_.front().moved < bytes_;
}

}  // namespace varnel::web
