/*
 * Listens on a kernel-chosen loopback port and, for each client accepted, connects to the upstream
 * port and gives both sockets a thread of their own. That thread stamps each chunk it reads with a
 * release time and forwards it only then. A side whose sender closes, or whose send fails, gets a
 * write shutdown once its queue drains, and both sockets close when both sides have. Only the
 * acceptor changes carriers_, and it joins finished threads; stopping_ ends every loop.
 */
#include "bench/web/delay_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>
#include <utility>

namespace varnel::bench {
namespace {

// The longest either loop waits before checking stopping_ again, which bounds how long the
// destructor waits on an idle relay.
constexpr int kPollMs = 20;

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// Without TCP_NODELAY, Nagle's algorithm could hold a small released chunk back further and add to
// the delay being modelled; a failure here is ignored.
void noDelay(int fd) {
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

// send may take only part of the bytes, so it loops. MSG_NOSIGNAL turns a vanished peer into an
// error instead of SIGPIPE, and an error or a zero result gives false.
bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace

// Bytes read from one end, each chunk with the time it may go on to the other.
struct DelayRelay::Direction {
    int from;
    int to;
    Clock::time_point notBefore;  // no byte goes on earlier
    // Release times never decrease, since each is the later of the read time and notBefore, plus
    // oneWay_, so only the front needs checking.
    std::deque<std::pair<Clock::time_point, std::string>> held;
    bool ended = false;  // its sender closed (or the receiver went away)
    bool closed = false;
};

DelayRelay::DelayRelay(std::chrono::milliseconds oneWay) : oneWay_(oneWay) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = loopback(0);
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0)
        throw std::runtime_error("relay cannot listen");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

// stopping_ is set first so both loops leave; the acceptor is joined before carriers_, since only
// it changes that vector.
DelayRelay::~DelayRelay() {
    stopping_ = true;
    acceptor_.join();
    for (Carrier& carrier : carriers_) carrier.thread.join();
    ::close(listener_);
}

std::string DelayRelay::base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void DelayRelay::acceptLoop() {
    while (!stopping_) {
        // Threads of connections that have ended go first.
        std::erase_if(carriers_, [](Carrier& carrier) {
            if (!*carrier.done) return false;
            carrier.thread.join();
            return true;
        });
        pollfd entry{listener_, POLLIN, 0};
        if (::poll(&entry, 1, kPollMs) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const Clock::time_point accepted = Clock::now();
        // Counted before the upstream connect, so a connection whose connect fails is still
        // counted.
        ++connections_;
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(upstream_);
        if (server < 0 ||
            ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(client);
            if (server >= 0) ::close(server);
            continue;
        }
        noDelay(client);
        noDelay(server);
        // The flag is shared because the thread sets it while the acceptor tests it, and it stays
        // put as Carriers move within the vector.
        auto done = std::make_shared<std::atomic<bool>>(false);
        carriers_.push_back({std::thread([this, client, server, accepted, done] {
                                 relay(client, server, accepted);
                                 *done = true;
                             }),
                             done});
    }
}

// Carries both directions of one connection until both ends have closed.
void DelayRelay::relay(int client, int server, Clock::time_point accepted) {
    // The client's first bytes wait for the handshake's round trip.
    Direction directions[] = {{client, server, accepted + 2 * oneWay_, {}},
                              {server, client, Clock::time_point{}, {}}};
    char buffer[65536];
    while (!stopping_) {
        const Clock::time_point now = Clock::now();
        int wait = kPollMs;
        pollfd entries[2];
        nfds_t count = 0;
        Direction* polled[2];
        for (Direction& d : directions) {
            while (!d.held.empty() && d.held.front().first <= now) {
                if (!sendAll(d.to, d.held.front().second)) d.ended = true;
                d.held.pop_front();
            }
            // Shutdown waits until the queue is empty, so a closing sender's last bytes still
            // arrive, late, before the other side reads end of stream.
            if (d.ended && d.held.empty() && !d.closed) {
                ::shutdown(d.to, SHUT_WR);
                d.closed = true;
            }
            if (!d.held.empty()) {
                // Rounded up so poll does not wake before the chunk is due, and a time already
                // past becomes 0: with 12.3 ms left, the wait is 13 ms.
                const auto until =
                    std::chrono::ceil<std::chrono::milliseconds>(d.held.front().first - now);
                wait = std::min(wait, static_cast<int>(std::max<long long>(until.count(), 0)));
            }
            if (!d.ended) {
                entries[count] = {d.from, POLLIN, 0};
                polled[count++] = &d;
            }
        }
        if (directions[0].closed && directions[1].closed) break;
        // With neither side left to read, only held chunks remain, so the thread sleeps until the
        // earliest one is due.
        if (count == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            continue;
        }
        if (::poll(entries, count, wait) <= 0) continue;
        for (nfds_t i = 0; i < count; ++i) {
            if (entries[i].revents == 0) continue;
            Direction& d = *polled[i];
            const ssize_t got = ::recv(d.from, buffer, sizeof buffer, 0);
            if (got <= 0) {
                d.ended = true;
                continue;
            }
            // With oneWay_ at 25 ms and accept at 0, the client's notBefore is 50 ms: a request
            // read at 10 ms goes out at 75, and a reply read at 80 goes back at 105.
            d.held.emplace_back(std::max(Clock::now(), d.notBefore) + oneWay_,
                                std::string(buffer, static_cast<std::size_t>(got)));
        }
    }
    ::close(client);
    ::close(server);
}

}  // namespace varnel::bench
