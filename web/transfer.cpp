#include "web/transfer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <utility>

#include "web/hop.h"
#include "web/hop_headers.h"
#include "web/location.h"

namespace varnel::web {
namespace {

// A certificate that failed the check, as libcurl reports it.
bool isCertificateFailure(CURLcode result) {
    return result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_ISSUER_ERROR ||
           result == CURLE_SSL_INVALIDCERTSTATUS || result == CURLE_SSL_PINNEDPUBKEYNOTMATCH;
}

// A body grows as it arrives from at most this much reserved up front: a
// Content-Length is only what the server says.
constexpr std::size_t kFirstReserve = std::size_t{256} << 10;

}  // namespace

Transfer::Transfer(const FetchLimits& limits, const std::string& caFile, FetchTime deadline,
                   FetchClock clock)
    : limits_(limits),
      caFile_(caFile),
      deadline_(deadline),
      clock_(std::move(clock)),
      pace_(limits_.slowWindow, limits_.slowBytes) {
    easy_ = newEasy();
}

// The handle goes before the header list and the buffers it points at.
Transfer::~Transfer() { easy_.reset(); }

bool Transfer::open(const Outgoing& request) {
    if (!easy_) return false;
    address_ = request.address;
    origin_ = request.origin;
    agent_ = request.agent;
    headerLines_ = request.headerLines;
    proxy_ = request.proxy;
    method_ = request.method;
    noRedirect_ = request.noRedirect;
    ownCookies_ = request.ownCookies;
    // Made now, so that a request libcurl cannot take changes nothing.
    const Hop first = address_ ? hopTo(*address_, origin_, !proxy_.empty()) : Hop{};
    if (!headersFor(first)) return false;
    if (address_) setOptions(request);
    return true;
}

// The options that hold for every hop of the exchange.
void Transfer::setOptions(const Outgoing& request) {
    CURL* h = easy_.get();
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // hopEnded() follows, hop by hop
    // The request asks for no coding (the header list keeps libcurl's
    // Accept-Encoding line off the wire), but a site may use one anyway:
    // libcurl undoes it, and onHeader() turns away those it should not.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile_.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile_.c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, request.agent.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &Transfer::onConnected);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, this);
    if (!request.ownCookies) {
        curl_easy_setopt(h, CURLOPT_SHARE, CookieStore::instance().share());
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    } else {
        curl_easy_setopt(h, CURLOPT_SHARE, ownCookieSessions());
    }
}

bool Transfer::begin(std::string_view body) {
    if (!address_) return false;
    body_ = body;
    hop_ = std::make_unique<Hop>(hopTo(*address_, origin_, !proxy_.empty()));
    hop_->post = method_ == Method::kPost;
    // A GET carries a body only when there is one; a POST always says its length.
    hop_->body = method_ == Method::kPost || (method_ == Method::kGetWithBody && !body.empty());
    prepare(*hop_);
    return true;
}

void Transfer::started() {
    // The slow-transfer rule holds from the start: resolving, connecting and
    // the TLS handshake count as time in which nothing came.
    pace_.start(now(), 0);
}

bool Transfer::hopEnded(CURLcode result) {
    result_ = result;
    boundCookieStore();
    const int status = headers_.status();
    if (stop_ != Stop::kNone || noRedirect_ || !isRedirect(status)) return false;
    // A redirect to follow: at the bound, or without a place to go, it leads
    // nowhere, and that is no page.
    std::optional<Hop> next;
    if (redirects_ < limits_.maxRedirects) next = nextHop(*hop_, status);
    if (!next) {
        nowhere_ = true;
        return false;
    }
    ++redirects_;
    *hop_ = std::move(*next);
    prepare(*hop_);
    return true;
}

Response Transfer::takeResponse() {
    if (!address_) return {.outcome = Outcome::kCannotConnect};
    response_.headerBlock = headers_.block();
    response_.elsewhere = hop_ && hop_->elsewhere;
    response_.contentType = headers_.contentType();
    response_.status = headers_.status();
    response_.outcome = outcome();
    return std::move(response_);
}

std::optional<Hop> Transfer::nextHop(const Hop& hop, int status) const {
    // Every Location line of the answer: two that differ lead nowhere.
    TextArray values;
    curl_header* line = nullptr;
    for (std::size_t index = 0;
         curl_easy_header(easy_.get(), "Location", index, CURLH_HEADER, -1, &line) == CURLHE_OK;
         ++index) {
        values.emplace_back(line->value);
        if (index + 1 >= line->amount) break;
    }
    const std::optional<Text> location = soleLocation(values);
    if (!location) return std::nullopt;
    return redirectHop(hop, status, *location, origin_, !proxy_.empty());
}

curl_slist* Transfer::headersFor(const Hop& hop) {
    ListPtr& list = headerLists_[hop.elsewhere ? 1 : 0][hop.proxied ? 1 : 0];
    if (!list) list = headerList(agent_, hopLines(headerLines_, hop.elsewhere, hop.proxied));
    // Without memory for the list, no line of the caller's goes rather than every one.
    return list.get();
}

void Transfer::prepare(const Hop& hop) {
    CURL* h = easy_.get();
    curl_easy_setopt(h, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headersFor(hop));
    // A POST goes out on a new connection: libcurl sends a request again by
    // itself when a reused connection dies before the answer, and a POST the
    // site may have acted on must not go twice.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, hop.post ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_REQUEST_TARGET, hop.target.c_str());
    // "" also keeps libcurl off the environment.
    const Text proxyUrl = hop.proxied ? "http://" + proxy_ : Text();
    curl_easy_setopt(h, CURLOPT_PROXY, proxyUrl.c_str());
    if (hop.post || hop.body) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body_.data());
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.post ? nullptr : "GET");
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    }
    // The slow-transfer rule governs the connection phase too (see overdue);
    // libcurl's own connect timeout only keeps it within the total bound.
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now());
    const auto connectTimeout = std::max(remaining, std::chrono::milliseconds{1});
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.count()));

    response_ = {};
    headers_.clear();
    framing_.clear();
    received_ = 0;
    pace_ = PaceWatch(limits_.slowWindow, limits_.slowBytes);
    stop_ = Stop::kNone;
    connected_ = false;
    nowhere_ = false;
    result_ = CURLE_OK;
}

void Transfer::timedOut() {
    stop_ = Stop::kTimedOut;
    boundCookieStore();
}

void Transfer::boundCookieStore() {
    if (ownCookies_) return;
    // Only an answer with Set-Cookie lines adds to the store.
    curl_header* line = nullptr;
    if (curl_easy_header(easy_.get(), "Set-Cookie", 0, CURLH_HEADER | CURLH_1XX, -1, &line) !=
        CURLHE_OK)
        return;
    CookieStore::instance().keepBounds();
}

// The total bound and the slow-transfer rule, from the start of the hop.
bool Transfer::overdue() {
    const FetchTime at = now();
    if (at >= deadline_) return true;
    curl_off_t sent = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_SIZE_UPLOAD_T, &sent);
    const std::uint64_t moved =
        received_ + static_cast<std::uint64_t>(std::max<curl_off_t>(sent, 0));
    return pace_.tooSlow(at, moved);
}

Outcome Transfer::outcome() const {
    switch (stop_) {
        case Stop::kTimedOut:
            // Before the request went out the site could not be reached in time.
            return connected_ ? Outcome::kTimedOut : Outcome::kCannotConnect;
        case Stop::kBodyCut:
            return Outcome::kBodyCut;
        case Stop::kMalformed:
            return Outcome::kMalformed;
        case Stop::kBadCoding:
            return Outcome::kBadCoding;
        case Stop::kNone:
            break;
    }
    if (isCertificateFailure(result_)) return Outcome::kBadCertificate;
    // libcurl's own refusals of an answer: a Content-Length that is no number,
    // a header line that is none; compressed data that does not decompress.
    if (result_ == CURLE_WEIRD_SERVER_REPLY) return Outcome::kMalformed;
    if (result_ == CURLE_BAD_CONTENT_ENCODING) return Outcome::kBadCoding;
    if (result_ != CURLE_OK) {
        // A refused connection, a failed name lookup or TLS handshake all end
        // before the request could go out.
        return connected_ ? Outcome::kConnectionLost : Outcome::kCannotConnect;
    }
    if (nowhere_) return Outcome::kBadRedirect;
    const int status = headers_.status();
    // No final answer came: at most an interim block before the site closed.
    if (status == 0) return Outcome::kConnectionLost;
    return status >= 400 ? Outcome::kHttpError : Outcome::kOk;
}

FetchTime Transfer::now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

std::size_t Transfer::onBody(char* data, std::size_t, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    Response& response = transfer->response_;
    const std::size_t maxBody = transfer->limits_.maxBodyBytes;
    transfer->received_ += count;
    if (response.body.empty()) {
        // A list page fits in the first reservation; a larger body grows as it comes.
        curl_off_t announced = -1;
        curl_easy_getinfo(transfer->easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0)
            response.body.reserve(
                std::min({static_cast<std::size_t>(announced), maxBody, kFirstReserve}));
    }
    // The bound ends the read like a failed read: what came stays the body.
    const std::size_t taken = std::min(count, maxBody - response.body.size());
    if (taken < count) transfer->stop_ = Stop::kBodyCut;
    if (response.firstZero == Bytes::npos) {
        // Found while the bytes are still in cache.
        if (const void* zero = std::memchr(data, 0, taken))
            response.firstZero = response.body.size() +
                                 static_cast<std::size_t>(static_cast<const char*>(zero) - data);
    }
    response.body.append(data, taken);
    return taken == count ? count : 0;
}

std::size_t Transfer::onHeader(char* data, std::size_t, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    transfer->received_ += count;
    const std::string_view line(data, count);
    transfer->headers_.addLine(line);
    if (!transfer->framing_.addLine(line)) return count;
    // The block is whole. A body that cannot be read right is not read at
    // all: the hop ends before it, and libcurl closes the connection, whose
    // next bytes nobody could place. A redirect that is followed leaves its
    // body unread, whatever its coding.
    const int status = transfer->headers_.status();
    const bool bodyIsRead = transfer->noRedirect_ || !isRedirect(status);
    switch (transfer->framing_.verdict(bodyIsRead)) {
        case BodyVerdict::kReadable:
            return count;
        case BodyVerdict::kMalformed:
            transfer->stop_ = Stop::kMalformed;
            return 0;
        case BodyVerdict::kBadCoding:
            transfer->stop_ = Stop::kBadCoding;
            return 0;
    }
    return count;
}

// libcurl has a connection (and its TLS) for the request, which goes out next.
int Transfer::onConnected(void* self, char*, char*, int, int) {
    auto* transfer = static_cast<Transfer*>(self);
    transfer->connected_ = true;
    return CURL_PREREQFUNC_OK;
}

}  // namespace varnel::web
