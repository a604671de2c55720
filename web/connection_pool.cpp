/*
 * Wraps one libcurl multi handle and routes its socket and timer callbacks into the EventLoop.
 * Every connection socket is opened and closed through the pool, so sockets_ lists them all and
 * records whether libcurl is watching each one. Sockets libcurl watches without having opened them
 * through the pool go into lookups_. onSocket also records in transferSockets_ which connection
 * each transfer last used. The timer callback only stores a deadline, which the client reads
 * through due() and clears through clearDue().
 */
#include "web/connection_pool.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace varnel::web {

ConnectionPool::ConnectionPool(EventLoop& loop) : loop_(loop) {
    initCurl();
    multi_.reset(curl_multi_init());
    // If curl_multi_init fails, multi_ stays null: usable() is false and attach() refuses every
    // handle.
    if (!multi_) return;
    CURLM* m = multi_.get();
    curl_multi_setopt(m, CURLMOPT_SOCKETFUNCTION, &ConnectionPool::onSocket);
    curl_multi_setopt(m, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m, CURLMOPT_TIMERFUNCTION, &ConnectionPool::onTimer);
    curl_multi_setopt(m, CURLMOPT_TIMERDATA, this);
}

ConnectionPool::~ConnectionPool() { multi_.reset(); }

bool ConnectionPool::attach(CURL* easy) {
    if (!multi_) return false;
    // The connections a transfer opens belong to the pool it is attached to.
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &ConnectionPool::openSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &ConnectionPool::closeSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) return false;
    ++attached_;
    return true;
}

void ConnectionPool::detach(CURL* easy) {
    curl_multi_remove_handle(multi_.get(), easy);
    // Only the entry is dropped here; the connection itself stays in sockets_ until libcurl closes
    // it.
    transferSockets_.erase(easy);
    --attached_;
}

int ConnectionPool::socketOf(CURL* easy) const {
    const auto it = transferSockets_.find(easy);
    return it == transferSockets_.end() ? -1 : it->second;
}

bool ConnectionPool::hasDirtyIdleConnection() const {
    for (const auto& [socket, watched] : sockets_)
        if (!watched && hasWaitingInput(socket)) return true;
    return false;
}

bool ConnectionPool::hasWaitingInput(int socket) {
    pollfd entry{socket, POLLIN | POLLPRI, 0};
    // A zero timeout makes this a look that never blocks; revents also catches POLLHUP and
    // POLLERR, so a closed peer counts as waiting input.
    return ::poll(&entry, 1, 0) > 0 && entry.revents != 0;
}

int ConnectionPool::onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void*) {
    auto* pool = static_cast<ConnectionPool*>(self);
    unsigned events = EventLoop::kNone;
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) events |= EventLoop::kReadable;
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) events |= EventLoop::kWritable;
    if (const auto it = pool->sockets_.find(socket); it != pool->sockets_.end()) {
        // A known connection is marked watched only while libcurl asks for some events on it; with
        // kNone it counts as idle.
        it->second = events != EventLoop::kNone;
        if (easy != nullptr && it->second) pool->transferSockets_[easy] = socket;
    } else if (events != EventLoop::kNone) {
        // An unknown socket was not opened through openSocket, so it is tracked as a lookup for
        // only as long as it is watched.
        pool->lookups_.insert(socket);
    } else {
        pool->lookups_.erase(socket);
    }
    pool->loop_.watchSocket(socket, events);
    return 0;
}

int ConnectionPool::onTimer(CURLM*, long timeoutMs, void* self) {
    auto* pool = static_cast<ConnectionPool*>(self);
    // Never acted on from in here: the client looks at due() once libcurl has returned.
    pool->due_.reset();
    // A timeout of -1 deletes the timer, leaving due_ empty; 0 makes it due at once.
    if (timeoutMs >= 0)
        pool->due_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    return 0;
}

curl_socket_t ConnectionPool::openSocket(void* self, curlsocktype, curl_sockaddr* address) {
    const curl_socket_t socket =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    // A new connection starts unwatched until onSocket is called for it.
    if (socket != CURL_SOCKET_BAD) static_cast<ConnectionPool*>(self)->sockets_[socket] = false;
    return socket;
}

int ConnectionPool::closeSocket(void* self, curl_socket_t socket) {
    auto* pool = static_cast<ConnectionPool*>(self);
    pool->sockets_.erase(socket);
    // Every transfer whose last socket was this one loses its entry, so socketOf() never returns a
    // closed descriptor.
    std::erase_if(pool->transferSockets_,
                  [socket](const auto& entry) { return entry.second == socket; });
    // The loop lets go of it before the number can be handed out again.
    pool->loop_.forgetSocket(socket);
    return ::close(socket);
}

}  // namespace varnel::web
