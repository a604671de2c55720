// Bounds of the page request and its process-wide cookie store. The defaults
// suit the program; tests shorten the timeouts and bounds to stay quick.
#pragma once

#include <chrono>
#include <cstddef>

namespace varnel::web {

struct FetchLimits {
    // A connection that cannot be made in this time fails like an unreachable host.
    std::chrono::milliseconds connectTimeout{60'000};
    // No byte received for this long ends the exchange (what was read stays).
    std::chrono::milliseconds receiveTimeout{30'000};
    // Reading stops at this many body bytes; no list page comes near it.
    std::size_t maxBodyBytes = std::size_t{64} << 20;
    // Repetitions after a "301 Moved" answer; at the bound that answer's body is returned.
    int maxRepeats = 16;
    // Redirects the client follows by itself within one exchange.
    int maxRedirects = 20;
};

FetchLimits fetchLimits();
void setFetchLimits(const FetchLimits& limits);

// Forgets every cookie of the process-wide store.
void clearCookieStore();

}  // namespace varnel::web
