// The libcurl side of the page request, used only inside web/: the handles,
// the process-wide cookie store, and one transfer that sends a request and
// receives the response that ends the exchange, following redirects.
#pragma once

#include <curl/curl.h>

#include <array>
#include <chrono>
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
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using SharePtr = std::unique_ptr<CURLSH, ShareDeleter>;
using ListPtr = std::unique_ptr<curl_slist, ListDeleter>;

// Initialises libcurl once for the process.
void initCurl();

// The cookie store of every request without a caller-kept cookie text: the
// cookies the site sets (its visitor cookie) come back on later requests for
// as long as the program runs.
class CookieStore {
public:
    static CookieStore& instance();
    // Null when libcurl could not make one; requests then keep no cookies.
    CURLSH* share() const { return share_.get(); }
    // Forgets every cookie.
    void clear();

private:
    CookieStore();
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void unlock(CURL*, curl_lock_data data, void* self);

    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
    SharePtr share_;
};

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
    Bytes body{};         // what was read, up to the body bound
    std::size_t firstZero = Bytes::npos;  // position of the body's first zero byte
};

// One exchange: owns its libcurl handle, sends the request, receives the
// answer and follows redirects unless told not to. Reading ends at the end of
// the body, at the body bound, on a failed read, or after the receive
// timeout without a byte; what was read stays the body.
class Transfer {
public:
    explicit Transfer(FetchLimits limits);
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

    void setOptions(const Outgoing& request);
    void send(const Hop& hop, std::string_view body);
    void restart();
    Clock::time_point now() const;

    static std::size_t onBody(char* data, std::size_t, std::size_t count, void* self);
    static std::size_t onHeader(char* data, std::size_t, std::size_t count, void* self);
    static int onProgress(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up);

    FetchLimits limits_;
    ListPtr headerList_;  // outlives the handle that points at it
    EasyPtr easy_;
    std::string address_;  // what libcurl connects to; "" when nothing can be
    std::string target_;   // the request target on the wire
    bool secure_ = false;
    Text proxy_;
    Method method_ = Method::kGet;
    bool noRedirect_ = false;

    // The response being received.
    Response response_;
    RawHeaderBlock headers_;
    // The receive clock: when the current silence began (unset while bytes flow).
    std::optional<Clock::time_point> quietSince_;
    bool moved_ = false;  // a header or body byte came since the last progress call
    curl_off_t seenDown_ = 0;
    curl_off_t seenUp_ = 0;
};

}  // namespace varnel::web
