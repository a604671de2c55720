// A scriptable raw HTTP server on 127.0.0.1 (or ::1) for tests: it records every
// request byte for byte and answers with whatever raw bytes the test gives,
// including answers that stall, reset or never end. By default it closes the
// connection after each answer; in keep-alive mode it reads the next request
// from the same connection. Given a certificate it speaks https: each
// connection begins with a TLS handshake, and the requests and answers go
// inside it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/recorded_request.h"
#include "tests/support/test_certificates.h"

struct ssl_st;
struct ssl_ctx_st;

namespace varnel::test {

// The answer to one request. The connection closes when the handler returns,
// unless the server keeps connections alive.
class Reply {
public:
    Reply(int socket, ssl_st* tls, const std::atomic<bool>& stopping, int connection = 1)
        : socket_(socket), tls_(tls), stopping_(stopping), connection_(connection) {}
    // False once the client has gone away.
    bool send(std::string_view bytes);
    // Sends nothing for this long (less if the server stops).
    void stall(std::chrono::milliseconds duration);
    // Waits until the client's side has taken in every byte sent so far (it
    // has acknowledged them), so a reset that follows cannot overtake them;
    // false when the server stops first.
    bool awaitDelivered();
    // Sends the chunk again and again until the client goes away.
    void sendForever(std::string_view chunk);
    // Waits until the client closes or resets the connection (plain http);
    // false when the server stops first or the client sends more instead.
    bool awaitClose();
    // Closes the connection with a TCP reset instead of an orderly close.
    void reset();
    bool wasReset() const { return reset_; }
    // Closes the connection in order after the handler, even in keep-alive mode.
    void hangUp() { hangUp_ = true; }
    bool hungUp() const { return hangUp_; }
    // Which connection the request came on: 1 for the first the server accepted.
    int connection() const { return connection_; }

private:
    int socket_;
    ssl_st* tls_;  // null for plain http
    bool reset_ = false;
    bool hangUp_ = false;
    const std::atomic<bool>& stopping_;
    int connection_;
};

using Handler = std::function<void(const RecordedRequest&, Reply&)>;

// A complete raw response with Content-Length and "Connection: close".
// Header lines are given without CRLF.
// The head of a GBK page's response announcing `length` body bytes, whatever
// part of the body then follows.
std::string gbkPageHead(std::string_view statusLine, std::size_t length);

std::string httpResponse(std::string_view statusLine, const std::vector<std::string>& headers,
                         std::string_view body);
// The same without "Connection: close", for a server that keeps connections.
std::string keepAliveResponse(std::string_view statusLine, const std::vector<std::string>& headers,
                              std::string_view body);

// Which loopback address a test server listens on.
enum class Loopback { kIpv4, kIpv6 };  // 127.0.0.1, ::1

// Whether ::1 can be listened on here: a machine without IPv6 has no such
// address, and a test that needs it skips.
bool ipv6LoopbackAvailable();

struct LoopbackOptions {
    // Given: https with this certificate and key.
    std::optional<TlsFiles> tls{};
    Loopback loopback = Loopback::kIpv4;
};

class LoopbackServer {
public:
    // Answers every request with 200 and an empty body until told otherwise.
    LoopbackServer();
    explicit LoopbackServer(Handler handler, const LoopbackOptions& options = {});
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" ("http://[::1]:PORT" on ::1), or "https://..."
    // for a server that speaks https
    std::string base() const;

    void setHandler(Handler handler);
    // Answers the requests in turn with these raw responses; the last one
    // answers every request after it.
    void script(std::vector<std::string> rawResponses);

    // On: after an answer (not a reset) the connection stays open for the
    // next request, until the client closes it or closeIdleConnections().
    void setKeepAlive(bool on);
    // Closes every open connection that waits for a request, and returns once it has.
    void closeIdleConnections();
    // Connections accepted so far.
    int connectionCount() const { return connections_; }
    // TLS handshakes completed so far.
    int handshakeCount() const { return handshakes_; }

    // Benchmarks that send many requests turn recording off to keep memory flat.
    void setRecording(bool on);
    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;

private:
    struct Open;
    void run();
    // Opens an accepted connection: the TLS handshake for https. Null when it fails.
    std::unique_ptr<Open> open(int socket);
    // Answers one request; false when the connection is to be closed.
    bool serve(Open& connection);

    std::unique_ptr<ssl_ctx_st, void (*)(ssl_ctx_st*)> tls_{nullptr, nullptr};
    Loopback loopback_ = Loopback::kIpv4;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    Handler handler_;
    std::vector<RecordedRequest> requests_;
    bool recording_ = true;
    std::atomic<bool> keepAlive_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> handshakes_{0};
    std::atomic<int> closeAsked_{0};
    std::atomic<int> closeDone_{0};
    std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
int unusedLoopbackPort();

}  // namespace varnel::test
