// One libcurl multi handle, used only inside web/: the transfers attached to
// it, and the connections and host names it keeps for the next request.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>

#include "web/curl_handles.h"
#include "web/event_loop.h"

namespace varnel::web {

// The pool opens every socket its connections use and closes them again, so
// it knows which of them wait in its cache. A kept connection that holds bytes
// nobody asked for (a stray copy of an answer, a footer past its
// Content-Length) would hand them to the next request as its answer, and
// libcurl would reuse it: such a pool takes no new transfer, and once its
// last transfer is off, cleaning it up closes every connection it kept.
class ConnectionPool {
public:
    explicit ConnectionPool(EventLoop& loop);
    // Closes every connection it keeps. No transfer may be attached.
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    bool usable() const { return multi_ != nullptr; }
    CURLM* multi() const { return multi_.get(); }

    // Adds a transfer's handle; false when libcurl will not take it.
    bool attach(CURL* easy);
    // Takes it off again; one that has not finished is ended, and its
    // connection closed.
    void detach(CURL* easy);
    int attached() const { return attached_; }

    // Whether libcurl acts on this socket for the pool: one of its
    // connections, or a socket libcurl watches for a name lookup.
    bool owns(int socket) const { return sockets_.contains(socket) || lookups_.contains(socket); }
    // The connection libcurl last watched for a transfer; -1 when none.
    int socketOf(CURL* easy) const;
    // Whether a kept connection that no transfer waits on has bytes (or the
    // site's close) waiting on it.
    bool hasDirtyIdleConnection() const;
    // Whether bytes (or the site's close) wait on a socket; a look only.
    static bool hasWaitingInput(int socket);

    // When libcurl wants its timeout action, on the steady clock; none when never.
    std::optional<std::chrono::steady_clock::time_point> due() const { return due_; }
    void clearDue() { due_.reset(); }

private:
    static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void*);
    static int onTimer(CURLM*, long timeoutMs, void* self);
    static curl_socket_t openSocket(void* self, curlsocktype, curl_sockaddr* address);
    static int closeSocket(void* self, curl_socket_t socket);

    EventLoop& loop_;
    // Every open socket of the pool's connections: whether libcurl watches it.
    std::map<int, bool> sockets_;
    // The sockets libcurl watches that it did not open through the pool: a
    // name lookup's, which says when the lookup has ended. Left unread, it
    // would stay ready and the loop would spin until libcurl's next timer.
    std::set<int> lookups_;
    // The connection each transfer's socket callbacks last named.
    std::map<CURL*, int> transferSockets_;
    std::optional<std::chrono::steady_clock::time_point> due_;
    int attached_ = 0;
    // Last, so it goes first: its cleanup closes the sockets above.
    MultiPtr multi_;
};

}  // namespace varnel::web
