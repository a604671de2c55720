// A scriptable raw HTTP server on 127.0.0.1 for tests: it records every
// request byte for byte and answers with whatever raw bytes the test gives,
// including answers that stall, reset or never end.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/recorded_request.h"

namespace varnel::test {

// The answer to one request. The connection closes when the handler returns.
class Reply {
public:
    explicit Reply(int socket, const std::atomic<bool>& stopping)
        : socket_(socket), stopping_(stopping) {}
    // False once the client has gone away.
    bool send(std::string_view bytes);
    // Sends nothing for this long (less if the server stops).
    void stall(std::chrono::milliseconds duration);
    // Sends the chunk again and again until the client goes away.
    void sendForever(std::string_view chunk);
    // Closes the connection with a TCP reset instead of an orderly close.
    void reset();
    bool wasReset() const { return reset_; }

private:
    int socket_;
    bool reset_ = false;
    const std::atomic<bool>& stopping_;
};

using Handler = std::function<void(const RecordedRequest&, Reply&)>;

// A complete raw response with Content-Length and "Connection: close".
// Header lines are given without CRLF.
std::string httpResponse(std::string_view statusLine, const std::vector<std::string>& headers,
                         std::string_view body);

class LoopbackServer {
public:
    // Answers every request with 200 and an empty body until told otherwise.
    LoopbackServer();
    explicit LoopbackServer(Handler handler);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT"
    std::string base() const;

    void setHandler(Handler handler);
    // Answers the requests in turn with these raw responses; the last one
    // answers every request after it.
    void script(std::vector<std::string> rawResponses);

    // Benchmarks that send many requests turn recording off to keep memory flat.
    void setRecording(bool on);
    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;

private:
    void run();
    void serve(int socket);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    Handler handler_;
    std::vector<RecordedRequest> requests_;
    bool recording_ = true;
    std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
int unusedLoopbackPort();

}  // namespace varnel::test
