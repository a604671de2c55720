// The libcurl side of the page request, used only inside web/: the handles,
// the process-wide cookie store, and one transfer that sends a request and
// receives the response that ends the exchange, following redirects.
#pragma once

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"
#include "web/address.h"
#include "web/fetch_page.h"
#include "web/fetch_settings.h"
#include "web/fetch_steps.h"

namespace varnel::web {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ShareDeleter {
    void operator()(CURLSH* handle) const { curl_share_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using SharePtr = std::unique_ptr<CURLSH, ShareDeleter>;
using ListPtr = std::unique_ptr<curl_slist, ListDeleter>;
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;

// Initialises libcurl once for the process.
void initCurl();

// A libcurl share with a lock for each kind of data it holds.
class Share {
public:
    explicit Share(std::initializer_list<curl_lock_data> kinds);
    // Null when libcurl could not make one; requests then share nothing.
    CURLSH* get() const { return share_.get(); }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void unlock(CURL*, curl_lock_data data, void* self);

    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
    SharePtr share_;
};

// The cookie store of every request without a caller-kept cookie text: the
// cookies the site sets (its visitor cookie) come back on later requests for
// as long as the program runs. Those requests share their TLS sessions
// through it too.
class CookieStore {
public:
    static CookieStore& instance();
    CURLSH* share() const { return share_.get(); }
    // Forgets every cookie.
    void clear();

private:
    CookieStore();

    Share share_;
};

// The TLS sessions of the requests that keep their own cookies: a share
// without cookies, since one with them would switch the store on.
CURLSH* ownCookieSessions();

// A request as the request's steps have settled it for the wire.
struct Outgoing {
    // The one reading of the caller's address; none when nothing can be connected to.
    std::optional<Address> address{};
    Text agent{};             // the User-Agent value, one line
    TextArray headerLines{};  // the request header lines, one line each
    Method method = Method::kGet;
    bool ownCookies = false;  // the caller keeps its cookies: the store stays out
    Text proxy{};             // host:port for http; "" goes direct
    bool noRedirect = false;
};

// The response that ended the exchange.
struct Response {
    Bytes headerBlock{};  // status line and header lines, each ending in CRLF; "" when none came
    Bytes contentType{};  // its last Content-Type line, whole, with CRLF; "" when none
    Bytes body{};         // what was read, up to the body bound
    std::size_t firstZero = Bytes::npos;  // position of the body's first zero byte
    Outcome outcome = Outcome::kOk;
    int status = 0;  // of the completed header block; 0 when none came
};

using FetchTime = std::chrono::steady_clock::time_point;

class Transfer;

// What holds across every exchange of one page request.
struct RequestScope {
    FetchTime deadline{};                           // the total bound, on the limits' clock
    const std::function<bool()>* onWait = nullptr;  // the caller's wait callback, or none
};

// The slow-transfer rule: a transfer ends when the last `window` brought
// fewer than `bytes`, counted from when it started (start() comes first). It keeps only the marks
// that can still decide, so a fast transfer costs a few entries.
class PaceWatch {
public:
    PaceWatch(std::chrono::milliseconds window, std::uint64_t bytes);
    void start(FetchTime at, std::uint64_t moved);
    // Whether the transfer, having moved `moved` bytes in all by `now`, is too slow.
    bool tooSlow(FetchTime now, std::uint64_t moved);

private:
    struct Mark {
        FetchTime at;
        std::uint64_t moved;
    };
    std::chrono::milliseconds window_;
    std::uint64_t bytes_;
    std::deque<Mark> marks_;
};

// The thread's libcurl multi handle. Every transfer of the thread runs on it,
// so the connections it opened and the host names it looked up stay in its
// caches for the next request. A request made inside a wait callback runs on
// it too; each finished transfer is told its own result.
//
// A kept connection that holds bytes nobody asked for (a stray copy of an
// answer, a footer past its Content-Length) would hand them to the next
// request as its answer, and libcurl reuses such a connection. So the driver
// opens and closes the sockets itself and knows which transfer uses each:
// when a transfer is attached, any idle one with bytes waiting is retired,
// and so is a transfer's own as soon as its answer is whole. A retired
// socket reads as closed by the site, and libcurl closes it instead of
// reusing it.
class TransferDriver {
public:
    static TransferDriver& forThisThread();

    // Adds a transfer's handle, once the idle connections with bytes waiting
    // have been retired; false when there is no driver or no room.
    bool attach(CURL* easy);
    // Takes it off again; one that has not finished is ended, and its
    // connection closed. Its connection goes idle, retired first when bytes wait on it.
    void detach(Transfer& transfer, CURL* easy);
    // The transfer's request goes out on the connection of this local port.
    void claim(const Transfer& transfer, int localPort);
    // Lets libcurl do what it can without waiting.
    void perform();
    // Waits until a transfer can go on, at most `step`.
    void wait(std::chrono::milliseconds step);
    // Closes the kept connections and forgets the host names, unless a
    // transfer runs on the driver.
    void closeConnections();

    // The socket callbacks of every transfer: open registers the socket for
    // the transfer given as data, close forgets it (data: the driver).
    static curl_socket_t openSocket(void* transfer, curlsocktype, curl_sockaddr* address);
    static int closeSocket(void* driver, curl_socket_t socket);

private:
    struct Socket {
        const Transfer* user = nullptr;  // null while the connection waits in the cache
        bool retired = false;
    };

    TransferDriver();
    void retireIfDirty(curl_socket_t socket, Socket& state);

    // Before the multi handle: closing it closes the sockets.
    std::map<curl_socket_t, Socket> sockets_;
    MultiPtr multi_;
    int running_ = 0;
};

// One exchange: owns its libcurl handle, sends the request, receives the
// answer and follows redirects unless told not to. It runs on the thread's
// transfer driver, which keeps the connections for the next request, and
// calls the wait callback while it waits. Reading ends at the end of the
// body, at the body bound, on a failed read, when the transfer is too slow,
// at the total bound, or when the callback says stop; what was read stays
// the body.
class Transfer {
public:
    Transfer(FetchLimits limits, RequestScope scope);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Readies the request. False when libcurl cannot take it (no handle, no
    // memory for the header lines): nothing has been sent then.
    bool open(const Outgoing& request);
    // Sends the opened request, with `body` for a method that carries one,
    // and receives the answer. An address that cannot be connected to at all
    // sends nothing and gives an empty response.
    Response perform(std::string_view body);

private:
    using Clock = std::chrono::steady_clock;
    struct Hop;
    // How a hop ended, as far as libcurl's result does not tell.
    enum class Stop { kNone, kCancelled, kTimedOut, kBodyCut };

    void setOptions(const Outgoing& request);
    // The next hop of a redirect to be followed; none when it leads nowhere.
    std::optional<Hop> nextHop(const Hop& hop, int status) const;
    // The header list for a hop: without the caller's Cookie and
    // Authorization lines when it goes to another place than the first.
    curl_slist* headersFor(const Hop& hop);
    void send(const Hop& hop, std::string_view body);
    void run();
    bool keepWaiting();
    bool inTime();
    void restart();
    Outcome outcome() const;
    Clock::time_point now() const;

    static std::size_t onBody(char* data, std::size_t, std::size_t count, void* self);
    static std::size_t onHeader(char* data, std::size_t, std::size_t count, void* self);
    static int onConnected(void* self, char*, char*, int, int);

    FetchLimits limits_;
    RequestScope scope_;
    Text agent_;
    TextArray headerLines_;
    ListPtr headerList_;
    ListPtr headerListElsewhere_;   // made for the first hop to another place
    std::optional<Address> first_;  // where the request was addressed
    std::string address_;           // what libcurl connects to; "" when nothing can be
    std::string target_;            // the request target on the wire
    bool secure_ = false;
    Text proxy_;
    Method method_ = Method::kGet;
    bool noRedirect_ = false;

    // The response being received.
    Response response_;
    RawHeaderBlock headers_;
    std::uint64_t received_ = 0;  // header and body bytes of this hop, kept or not
    PaceWatch pace_;
    Clock::time_point lastWait_{};  // on the steady clock: when the callback last ran
    Stop stop_ = Stop::kNone;
    bool connected_ = false;      // the request had a connection to go out on
    bool nowhere_ = false;        // a redirect to be followed led nowhere
    bool done_ = false;           // libcurl has finished the hop
    CURLcode result_ = CURLE_OK;  // how it finished
    friend class TransferDriver;

    // Last, so it goes first: the handle points at the header list and at
    // this object's buffers, which must outlive it.
    EasyPtr easy_;
};

}  // namespace varnel::web
