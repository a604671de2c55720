// For a test that resets a connection mid-answer: waits until the client's
// end has taken in every byte the server sent. The kernel hands a reader the
// bytes it holds before it reports the reset, so what was taken in is read,
// and the test does not hang on how soon the client gets to it.
#pragma once

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

namespace varnel::test {

// The server's end of the one open connection to `port` on this process: the
// socket bound to the port that has a peer (the listener has none).
inline int acceptedSocket(int port) {
    constexpr int kMostDescriptors = 4096;
    for (int fd = 3; fd < kMostDescriptors; ++fd) {
        sockaddr_in own{};
        sockaddr_in peer{};
        socklen_t ownSize = sizeof own;
        socklen_t peerSize = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownSize) != 0 ||
            own.sin_family != AF_INET || ntohs(own.sin_port) != port)
            continue;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0) return fd;
    }
    return -1;
}

// True once the client has acknowledged every byte sent on the connection to
// `port`; false when there is no such connection, or after a minute, only so
// that a broken test ends.
inline bool awaitSentBytesTakenIn(int port) {
    const int fd = acceptedSocket(port);
    if (fd < 0) return false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < giveUp) {
        int unacknowledged = 0;
        if (::ioctl(fd, SIOCOUTQ, &unacknowledged) != 0) return false;
        if (unacknowledged == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace varnel::test
