/*
 * Runs a one-thread HTTP or HTTPS test server on a free loopback port; it records each request and
 * answers it through a handler that can be replaced. The constructor binds, listens and then
 * starts run(), which polls the listener and every open connection together. serve() reads one
 * request head and body, records the request under mutex_, and hands the handler a Reply that
 * writes to that connection. Every wait in Reply and run() checks the shared stopping_ flag, which
 * the destructor sets before it joins the thread. Tests may change the handler, keep-alive and
 * recording, or ask for idle connections to be closed, while run() is going.
 */
#include "tests/support/loopback_server.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <stdexcept>

namespace varnel::test {
namespace {

// The poll and sleep step: a wait notices stopping_ within about this many milliseconds.
constexpr int kPollMs = 20;

// A socket bound to a free port of the loopback address; -1 when that
// address cannot be bound.
int bindLoopback(Loopback loopback) {
    const bool v6 = loopback == Loopback::kIpv6;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The zero-initialised address leaves the port at 0, so the kernel picks a free port; portOf
    // reads it back.
    sockaddr_in address{};
    sockaddr_in6 address6{};
    int bound = -1;
    if (v6) {
        address6.sin6_family = AF_INET6;
        address6.sin6_addr = in6addr_loopback;
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address6), sizeof address6);
    } else {
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // The socket is closed on failure, for example where the IPv6 loopback is missing, so no
    // descriptor leaks.
    if (bound != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int boundLoopbackSocket(Loopback loopback = Loopback::kIpv4) {
    const int fd = bindLoopback(loopback);
    if (fd < 0) throw std::runtime_error("bind failed");
    return fd;
}

// getsockname gives the port the kernel chose, converted to host byte order.
int portOf(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

// Waits for input; false when the server stops first.
bool waitReadable(int fd, SSL* tls, const std::atomic<bool>& stopping) {
    // Bytes already decrypted into the TLS session do not show on the socket, so polling alone
    // could wait for input that has already arrived.
    if (tls != nullptr && SSL_pending(tls) > 0) return true;
    while (!stopping) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, kPollMs);
        if (ready > 0) return true;
        // A poll error ends the wait. A timeout loops back to check stopping_.
        if (ready < 0) return false;
    }
    return false;
}

ssize_t receive(int fd, SSL* tls, char* buffer, std::size_t size) {
    if (tls == nullptr) return ::recv(fd, buffer, size, 0);
    // SSL_read, like recv, returns 0 or less on close or error, so callers handle both the same
    // way.
    return SSL_read(tls, buffer, static_cast<int>(size));
}

// Reads one request; false when the client closed or sent no complete head.
bool readRequest(int fd, SSL* tls, const std::atomic<bool>& stopping, RecordedRequest& request) {
    std::string data;
    std::size_t headEnd = std::string::npos;
    char buffer[16384];
    // Reads in 16 KiB pieces until the blank line that ends the head; data may already hold part
    // of the body.
    while (headEnd == std::string::npos) {
        if (!waitReadable(fd, tls, stopping)) return false;
        const ssize_t got = receive(fd, tls, buffer, sizeof buffer);
        if (got <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(got));
        headEnd = data.find("\r\n\r\n");
    }
    std::vector<std::string> lines;
    std::size_t from = 0;
    // Splits the head into CRLF lines, and the last one ends exactly at headEnd. For "GET /
    // HTTP/1.1\r\nHost: x\r\n\r\n", headEnd is 23 and the lines are "GET / HTTP/1.1" and "Host:
    // x".
    while (from < headEnd) {
        const std::size_t end = data.find("\r\n", from);
        lines.push_back(data.substr(from, end - from));
        from = end + 2;
    }
    request.requestLine = lines.empty() ? std::string() : lines.front();
    // "METHOD TARGET VERSION"
    const std::size_t methodEnd = request.requestLine.find(' ');
    // Without a space, method and target stay empty. For "GET /a HTTP/1.1" they are "GET" and
    // "/a"; without a second space, target runs to the end.
    if (methodEnd != std::string::npos) {
        request.method = request.requestLine.substr(0, methodEnd);
        const std::size_t targetEnd = request.requestLine.find(' ', methodEnd + 1);
        request.target = request.requestLine.substr(methodEnd + 1, targetEnd - (methodEnd + 1));
    }
    if (!lines.empty()) request.headerLines.assign(lines.begin() + 1, lines.end());
    std::size_t bodyLength = 0;
    // The header name is matched without regard to case, and stoul skips the blanks after the
    // colon. A later Content-Length overrides an earlier one, and without one the body is empty.
    for (const std::string& line : request.headerLines)
        if (line.size() > 15 && strncasecmp(line.c_str(), "content-length:", 15) == 0)
            bodyLength = std::stoul(line.substr(15));
    const std::size_t bodyStart = headEnd + 4;
    // If the client closes or the server stops first, the request is still returned, with the part
    // of the body that arrived; substr stops at the end of data.
    while (data.size() < bodyStart + bodyLength) {
        if (!waitReadable(fd, tls, stopping)) break;
        const ssize_t got = receive(fd, tls, buffer, sizeof buffer);
        if (got <= 0) break;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    request.body = data.substr(bodyStart, bodyLength);
    request.raw = std::move(data);
    return true;
}

}  // namespace

// Keeps writing until every byte is out, since one write may take only part; it returns false at
// the first failure. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE on plain
// sockets.
bool Reply::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = tls_ != nullptr
                                 ? SSL_write(tls_, bytes.data(), static_cast<int>(bytes.size()))
                                 : ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Sleeps in kPollMs steps so that a stopping server is not held for the whole duration.
void Reply::stall(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (!stopping_ && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
}

// SIOCOUTQ gives the bytes in the send queue that the peer has not yet acknowledged; 0 means
// everything was delivered. It is checked every millisecond, and false comes back on an ioctl
// error or on stop.
bool Reply::awaitDelivered() {
    while (!stopping_) {
        int unacknowledged = 0;
        if (::ioctl(socket_, SIOCOUTQ, &unacknowledged) != 0) return false;
        if (unacknowledged == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Sends the chunk over and over until a write fails or the server stops.
void Reply::sendForever(std::string_view chunk) {
    while (!stopping_ && send(chunk)) {
    }
}

// Once the socket is readable, it peeks one byte without consuming it. 0 (an orderly close) or an
// error counts as closed; an actual byte means the client sent more instead.
bool Reply::awaitClose() {
    while (!stopping_) {
        pollfd entry{socket_, POLLIN, 0};
        if (::poll(&entry, 1, kPollMs) <= 0) continue;
        char byte = 0;
        return ::recv(socket_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }
    return false;
}

// Linger on with a zero timeout makes the coming close send RST instead of FIN; reset_ tells serve
// to drop the connection at once.
void Reply::reset() {
    const linger abort{1, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    reset_ = true;
}

namespace {

// Content-Length always comes from the body size and is added after the given headers.
std::string response(std::string_view statusLine, const std::vector<std::string>& headers,
                     std::string_view body, bool close) {
    std::string out(statusLine);
    out += "\r\n";
    for (const std::string& line : headers) out += line + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (close) out += "Connection: close\r\n";
    out += "\r\n";
    out += body;
    return out;
}

}  // namespace

// Writes only the head, with whatever length it is given, so a test can send the body separately
// or announce more than it sends.
std::string gbkPageHead(std::string_view statusLine, std::size_t length) {
    return std::string(statusLine) +
           "\r\nContent-Type: text/html; charset=gbk\r\nContent-Length: " + std::to_string(length) +
           "\r\nConnection: close\r\n\r\n";
}

std::string httpResponse(std::string_view statusLine, const std::vector<std::string>& headers,
                         std::string_view body) {
    return response(statusLine, headers, body, true);
}

std::string keepAliveResponse(std::string_view statusLine, const std::vector<std::string>& headers,
                              std::string_view body) {
    return response(statusLine, headers, body, false);
}

// By default, every request gets an empty 200 with Connection: close.
LoopbackServer::LoopbackServer()
    : LoopbackServer([](const RecordedRequest&, Reply& reply) {
          reply.send(httpResponse("HTTP/1.1 200 OK", {}, ""));
      }) {}

// An accepted connection, with its TLS session for https.
struct LoopbackServer::Open {
    // The destructor body closes the socket before the SSL member is freed.
    int socket = -1;
    int number = 0;
    std::unique_ptr<SSL, void (*)(SSL*)> tls{nullptr, SSL_free};
    ~Open() { ::close(socket); }
};

bool ipv6LoopbackAvailable() {
    const int fd = bindLoopback(Loopback::kIpv6);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

LoopbackServer::LoopbackServer(Handler handler, const LoopbackOptions& options)
    : loopback_(options.loopback), handler_(std::move(handler)) {
    // The certificate chain and key are read from PEM files, and any failure throws before a
    // socket is opened.
    if (options.tls) {
        // A client that goes away while an answer is written would end the
        // test with SIGPIPE: OpenSSL writes without MSG_NOSIGNAL.
        std::signal(SIGPIPE, SIG_IGN);
        tls_ = {SSL_CTX_new(TLS_server_method()), SSL_CTX_free};
        if (!tls_ ||
            SSL_CTX_use_certificate_chain_file(tls_.get(), options.tls->certificate.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls_.get(), options.tls->key.c_str(), SSL_FILETYPE_PEM) !=
                1)
            throw std::runtime_error("TLS setup failed");
    }
    listener_ = boundLoopbackSocket(loopback_);
    if (::listen(listener_, 16) != 0) {
        ::close(listener_);
        throw std::runtime_error("listen failed");
    }
    port_ = portOf(listener_);
    // The thread starts last, after listener_ and port_ are set, because run() reads both.
    thread_ = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer() {
    // stopping_ ends run() and every Reply wait within about kPollMs. The join comes before the
    // listener closes, so run() never polls a closed descriptor; the open connections close when
    // run()'s local list is destroyed.
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

std::string LoopbackServer::base() const {
    return std::string(tls_ ? "https://" : "http://") +
           (loopback_ == Loopback::kIpv6 ? "[::1]:" : "127.0.0.1:") + std::to_string(port_);
}

// serve() copies the handler under the same lock, so a new handler applies from the next request
// on.
void LoopbackServer::setHandler(Handler handler) {
    const std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

// The responses go out in order, and the last one repeats for every later request: with two
// responses, requests 1, 2 and 3 get 0, 1 and 1. An empty list sends nothing. The shared_ptrs let
// every copy of the handler share one counter.
void LoopbackServer::script(std::vector<std::string> rawResponses) {
    auto responses = std::make_shared<std::vector<std::string>>(std::move(rawResponses));
    auto next = std::make_shared<std::size_t>(0);
    setHandler([responses, next](const RecordedRequest&, Reply& reply) {
        if (responses->empty()) return;
        const std::size_t index = std::min(*next, responses->size() - 1);
        ++*next;
        reply.send((*responses)[index]);
    });
}

void LoopbackServer::setKeepAlive(bool on) { keepAlive_ = on; }

// Counts one more request and waits until run() has dropped every open connection for it, or until
// the server stops.
void LoopbackServer::closeIdleConnections() {
    const int asked = ++closeAsked_;
    while (closeDone_ < asked && !stopping_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackServer::setRecording(bool on) {
    const std::lock_guard lock(mutex_);
    recording_ = on;
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t LoopbackServer::requestCount() const {
    const std::lock_guard lock(mutex_);
    return requests_.size();
}

// One thread serves every connection in turn: it waits for a new connection
// or a request on an open one, and answers that request before it looks again.
void LoopbackServer::run() {
    std::vector<std::unique_ptr<Open>> open;
    std::vector<pollfd> entries;
    while (!stopping_) {
        // Handles close requests at the top of the loop, between requests, by dropping every open
        // connection.
        if (closeDone_ < closeAsked_) {
            const int asked = closeAsked_;
            open.clear();
            closeDone_ = asked;
        }
        entries.assign(1, pollfd{listener_, POLLIN, 0});
        for (const auto& connection : open) entries.push_back({connection->socket, POLLIN, 0});
        if (::poll(entries.data(), entries.size(), kPollMs) <= 0) continue;
        // Walks backwards so that erasing entry i does not shift entries not yet visited;
        // entries[i + 1] is used because entry 0 is the listener.
        for (std::size_t i = open.size(); i-- > 0;) {
            if (entries[i + 1].revents == 0) continue;
            if (!serve(*open[i])) open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if ((entries[0].revents & POLLIN) != 0) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                // connections_ counts every accepted socket, including those whose handshake then
                // fails.
                ++connections_;
                if (auto connection = this->open(client)) open.push_back(std::move(connection));
            }
        }
    }
}

std::unique_ptr<LoopbackServer::Open> LoopbackServer::open(int socket) {
    auto connection = std::make_unique<Open>();
    connection->socket = socket;
    connection->number = connections_;
    if (!tls_) return connection;
    // The handshake runs here, on the server's one thread: a client that
    // stalls in it is given up after a while.
    const timeval limit{2, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    connection->tls.reset(SSL_new(tls_.get()));
    if (!connection->tls || SSL_set_fd(connection->tls.get(), socket) != 1 ||
        SSL_accept(connection->tls.get()) != 1) {
        // Clears OpenSSL's error queue for this thread. The connection is destroyed on return,
        // which closes its socket.
        ERR_clear_error();
        return nullptr;
    }
    ++handshakes_;
    return connection;
}

// Returns whether the connection stays open for another request.
bool LoopbackServer::serve(Open& connection) {
    const int socket = connection.socket;
    SSL* tls = connection.tls.get();
    RecordedRequest request;
    if (!readRequest(socket, tls, stopping_, request)) return false;
    Handler handler;
    {
        const std::lock_guard lock(mutex_);
        // The handler is copied under the lock and called without it, so it may call setHandler or
        // requests() without a deadlock.
        if (recording_) requests_.push_back(request);
        handler = handler_;
    }
    Reply reply(socket, tls, stopping_, connection.number);
    handler(request, reply);
    if (reply.wasReset()) return false;
    // The connection is kept only with keep-alive on and when the reply did not report hungUp.
    if (keepAlive_ && !reply.hungUp()) return true;
    // Otherwise sends TLS close_notify, then shuts the write side, and returns false so run()
    // drops the connection.
    if (tls != nullptr) SSL_shutdown(tls);
    ::shutdown(socket, SHUT_WR);
    return false;
}

// Binds a port and closes it again, so the number was free at that moment; nothing holds it
// afterwards.
int unusedLoopbackPort() {
    const int fd = boundLoopbackSocket();
    const int port = portOf(fd);
    ::close(fd);
    return port;
}

}  // namespace varnel::test
