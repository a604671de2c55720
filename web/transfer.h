// One exchange on libcurl, used only inside web/: its handle, the request as
// it goes on the wire, and the answer that ends it, hop by hop when it follows
// redirects. It never waits: the client that runs it attaches its handle for
// each hop and tells it how the hop ended.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"
#include "web/address.h"
#include "web/body_decoding.h"
#include "web/body_framing.h"
#include "web/curl_handles.h"
#include "web/fetch_page.h"
#include "web/pace_watch.h"
#include "web/response_head.h"

namespace varnel::web {

struct Hop;

// A request as the request's steps have settled it for the wire.
struct Outgoing {
    // The one reading of the address of this exchange; none when nothing can be connected to.
    std::optional<Address> address{};
    // Where the caller addressed the request (a 301 repetition goes elsewhere):
    // the caller's Cookie, Authorization and Host lines go there and nowhere else.
    std::optional<Address> origin{};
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
    // It came from another place (scheme, host or port) than the caller addressed.
    bool elsewhere = false;
};

// Reading ends at the end of the body, at the body bound, on a failed read,
// when the transfer is too slow or at the total bound; what was read stays
// the body.
class Transfer {
public:
    // deadline: the total bound of the whole page request, on `clock`.
    Transfer(const FetchLimits& limits, const std::string& caFile, FetchTime deadline,
             FetchClock clock);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Readies the request. False when libcurl cannot take it (no handle, no
    // memory for the header lines): nothing has been sent then.
    bool open(const Outgoing& request);
    // Readies the first hop, with `body` for a method that carries one; the
    // body must stay where it is until the exchange is over. False when the
    // address names nothing that can be connected to: nothing is sent then.
    bool begin(std::string_view body);

    // The handle to attach for the hop that is ready.
    CURL* handle() const { return easy_.get(); }
    // The hop has been attached: its clock starts now.
    void started();
    // libcurl ended the hop with `result`. True when a redirect is to be
    // followed and its hop is ready; false when the exchange ends here.
    bool hopEnded(CURLcode result);
    // Whether the hop has run past the total bound or the slow-transfer rule
    // by the clock. The client then takes it off and calls timedOut().
    // socket: the connection the hop is on as far as the client knows it
    // (-1 when it does not), whose count of bytes in is read.
    bool overdue(int socket);
    void timedOut();
    // The answer that ended the exchange; once, at its end.
    Response takeResponse();

private:
    // How a hop ended, as far as libcurl's result does not tell.
    enum class Stop { kNone, kTimedOut, kBodyCut, kMalformed, kBadCoding };

    void setOptions(const Outgoing& request);
    // Sets the options of one hop and clears what the last one received.
    void prepare(const Hop& hop);
    // The next hop of a redirect to be followed; none when it leads nowhere.
    std::optional<Hop> nextHop(const Hop& hop, int status) const;
    // The header list for a hop (hopLines), made once for each kind of hop.
    curl_slist* headersFor(const Hop& hop);
    // The store's bounds, after a hop that may have added cookies to it.
    void boundCookieStore();
    Outcome outcome() const;
    // libcurl turned the answer away itself, rather than the connection failing.
    bool refusedByLibcurl() const;
    // The bytes of the body as they come off the wire, after the chunks are
    // taken apart: undone and kept, or dropped for a body nobody reads.
    // False when the transfer is to stop.
    bool take(std::string_view bytes);
    // Keeps undone bytes of the body up to its bound; false at the bound.
    bool keep(std::string_view bytes);
    // What came in on the connection of the hop, by the kernel's count.
    std::uint64_t wireBytes(int socket);
    FetchTime now() const;

    static std::size_t onBody(char* data, std::size_t, std::size_t count, void* self);
    static std::size_t onHeader(char* data, std::size_t, std::size_t count, void* self);
    static int onConnected(void* self, char*, char*, int, int);

    FetchLimits limits_;
    std::string caFile_;
    FetchTime deadline_;
    FetchClock clock_;
    Text agent_;
    TextArray headerLines_;
    // By where a hop goes: [elsewhere][through the proxy]; each made for the first such hop.
    ListPtr headerLists_[2][2];
    std::optional<Address> address_;  // of this exchange; none when nothing can be connected to
    std::optional<Address> origin_;   // where the caller addressed the request
    bool ownCookies_ = false;
    Text proxy_;
    Method method_ = Method::kGet;
    bool noRedirect_ = false;
    std::string_view body_;
    std::unique_ptr<Hop> hop_;
    int redirects_ = 0;

    // The response being received.
    Response response_;
    RawHeaderBlock headers_;
    BodyFraming framing_;
    std::uint64_t received_ = 0;  // header and body bytes of this hop, kept or not
    // Bytes of the header block, interim blocks and trailers of this hop.
    std::uint64_t headBytes_ = 0;
    std::optional<ChunkedBody> chunks_;        // of a chunked body
    std::unique_ptr<ContentDecoder> decoder_;  // of a body with content codings
    bool bodyIsRead_ = false;                  // the body of this hop is the answer's
    std::vector<std::string_view> pieces_;     // the chunk data of the last bytes
    // The kernel's count of bytes in on each connection of the hop: the one
    // last read, what it read at first and then, and the bytes of those before it.
    int wireSocket_ = -1;
    std::uint64_t wireFirst_ = 0;
    std::uint64_t wireLast_ = 0;
    std::uint64_t wireBefore_ = 0;
    PaceWatch pace_;
    Stop stop_ = Stop::kNone;
    bool connected_ = false;      // the request had a connection to go out on
    long errnoAtConnect_ = 0;     // libcurl's last system error when it had
    bool nowhere_ = false;        // a redirect to be followed led nowhere
    CURLcode result_ = CURLE_OK;  // how libcurl ended the last hop

    // Last, so it goes first: the handle points at the header list and at
    // this object's buffers, which must outlive it.
    EasyPtr easy_;
};

}  // namespace varnel::web
