// A TCP relay on 127.0.0.1 that holds every byte back for a fixed time in each
// direction, in front of a server on another loopback port: a link with a
// round trip, on one machine. A new connection also waits one round trip
// before its first byte goes on, as a TCP handshake over that link would.
// Connections stay open for as long as both ends keep them.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace varnel::bench {

class DelayRelay {
public:
    explicit DelayRelay(std::chrono::milliseconds oneWay);
    ~DelayRelay();
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT/"
    std::string base() const;
    // Where the relay connects; set before the first client comes.
    void setUpstream(int port) { upstream_ = port; }
    // Connections accepted so far.
    int connectionCount() const { return connections_; }

private:
    using Clock = std::chrono::steady_clock;
    struct Direction;
    struct Carrier {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void acceptLoop();
    void relay(int client, int server, Clock::time_point accepted);

    std::chrono::milliseconds oneWay_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> upstream_{0};
    std::atomic<int> connections_{0};
    std::atomic<bool> stopping_{false};
    std::vector<Carrier> carriers_;  // one thread per connection, used by the acceptor only
    std::thread acceptor_;
};

}  // namespace varnel::bench
