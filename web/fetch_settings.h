// Bounds of the page request, the clock they are measured on, and its
// process-wide cookie store. The defaults suit the program; tests shorten the
// bounds or put in a clock of their own to stay quick.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace varnel::web {

using FetchClock = std::function<std::chrono::steady_clock::time_point()>;

struct FetchLimits {
    // A transfer whose last slowWindow moved fewer than slowBytes (of the
    // request and the answer) ends, keeping what it read: a silent server
    // and one that trickles a byte now and then alike. It holds from the
    // start, so a connection or TLS handshake that takes longer ends too (as
    // an unreachable host, since no request went out).
    std::chrono::milliseconds slowWindow{30'000};
    std::size_t slowBytes = 1024;
    // No page request lasts longer than this in all: connecting, redirects,
    // 301 repetitions and body. What was read stays.
    std::chrono::milliseconds totalTimeout{120'000};
    // Reading stops at this many body bytes; no list page comes near it.
    std::size_t maxBodyBytes = std::size_t{512} << 10;
    // Repetitions after a "301 Moved" answer; at the bound that answer's body is returned.
    int maxRepeats = 16;
    // Redirects followed within one exchange.
    int maxRedirects = 20;
    // The clock the slow-transfer rule and the total bound are measured on;
    // empty: the steady clock. A test puts in a clock that jumps, so a
    // silence as long as a limit passes without waiting for it.
    FetchClock clock;
    // A PEM file of certificate authorities that a secure site's certificate
    // is checked against in place of the system's bundle; "" keeps the
    // system's. The program keeps it empty; tests name the authority they made.
    std::string caFile;
};

FetchLimits fetchLimits();
void setFetchLimits(const FetchLimits& limits);

// Forgets every cookie of the process-wide store.
void clearCookieStore();

// Closes the connections this thread keeps open for its next requests (unless
// a request of the thread is under way). A test calls it before it stops a
// server that keeps connections alive, which would otherwise wait for them.
void closeKeptConnections();

}  // namespace varnel::web
