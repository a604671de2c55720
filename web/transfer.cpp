#include "web/transfer.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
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

// CURLE_TOO_LARGE, which libcurl 8.6 and later return where older ones ran
// out of memory; by number, so a build on older headers knows it too.
constexpr auto kCurlTooLarge = static_cast<CURLcode>(100);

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
    // The request asks for no coding, but a site may use one anyway. libcurl
    // hands the body over as it comes: onHeader() turns away the codings
    // that are not read, and onBody() takes the chunks apart and undoes the
    // rest. libcurl still finds where a chunked body ends, but keeps none of
    // its trailers and decodes nothing, the same on every version.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, nullptr);
    curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(h, CURLOPT_HTTP_TRANSFER_DECODING, 0L);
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
    // A body that cannot be read right is no page, whatever of it came.
    if (response_.outcome == Outcome::kMalformed || response_.outcome == Outcome::kBadCoding) {
        response_.body.clear();
        response_.firstZero = Bytes::npos;
    }
    return std::move(response_);
}

std::optional<Hop> Transfer::nextHop(const Hop& hop, int status) const {
    // Read from the block as the raw header text reads it, so that a followed
    // redirect and a 301 repetition see the same Location lines; two that
    // differ lead nowhere.
    const std::optional<Text> location = soleLocation(headers_.locations());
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
    headBytes_ = 0;
    chunks_.reset();
    decoder_.reset();
    bodyIsRead_ = false;
    wireSocket_ = -1;
    wireFirst_ = wireLast_ = wireBefore_ = 0;
    pace_ = PaceWatch(limits_.slowWindow, limits_.slowBytes);
    stop_ = Stop::kNone;
    connected_ = false;
    errnoAtConnect_ = 0;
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
bool Transfer::overdue(int socket) {
    const FetchTime at = now();
    if (at >= deadline_) return true;
    curl_off_t sent = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_SIZE_UPLOAD_T, &sent);
    // libcurl hands header lines over only whole: a long one trickling in
    // counts as it comes by the kernel's count, where there is one.
    const std::uint64_t in = std::max(received_, wireBytes(socket));
    return pace_.tooSlow(at, in + static_cast<std::uint64_t>(std::max<curl_off_t>(sent, 0)));
}

std::uint64_t Transfer::wireBytes(int socket) {
    if (socket >= 0) {
        tcp_info info{};
        socklen_t length = sizeof info;
        // A kept connection counts from where this hop found it.
        if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
            length >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) {
            if (socket != wireSocket_) {
                wireBefore_ += wireLast_ - wireFirst_;
                wireSocket_ = socket;
                wireFirst_ = wireLast_ = info.tcpi_bytes_received;
            }
            wireLast_ = std::max<std::uint64_t>(wireLast_, info.tcpi_bytes_received);
        }
    }
    return wireBefore_ + (wireLast_ - wireFirst_);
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
    // a header line that is none; a coding it will not take.
    if (result_ == CURLE_WEIRD_SERVER_REPLY) return Outcome::kMalformed;
    if (result_ == CURLE_BAD_CONTENT_ENCODING) return Outcome::kBadCoding;
    // Its bounds on header lines, a line it cannot place, a trailer section
    // it will not read: the answer's head broke HTTP's rules.
    const bool inTrailers = chunks_ && chunks_->phase() == ChunkedBody::Phase::kTrailers;
    if (refusedByLibcurl() && (headers_.status() == 0 || inTrailers)) return Outcome::kMalformed;
    if (result_ != CURLE_OK) {
        // A refused connection, a failed name lookup or TLS handshake all end
        // before the request could go out.
        return connected_ ? Outcome::kConnectionLost : Outcome::kCannotConnect;
    }
    if (nowhere_) return Outcome::kBadRedirect;
    const int status = headers_.status();
    // No final answer came: at most an interim block before the site closed.
    if (status == 0) return Outcome::kConnectionLost;
    // A compressed page whose stream stops short is a page cut short.
    if (bodyIsRead_ && decoder_ && !decoder_->ended()) return Outcome::kConnectionLost;
    return status >= 400 ? Outcome::kHttpError : Outcome::kOk;
}

bool Transfer::refusedByLibcurl() const {
    if (!connected_) return false;
    if (result_ == CURLE_OUT_OF_MEMORY || result_ == kCurlTooLarge ||
        result_ == CURLE_BAD_FUNCTION_ARGUMENT)
        return true;
    if (result_ != CURLE_RECV_ERROR) return false;
    // A failed read leaves the system's error behind; libcurl's own refusal
    // (a bound of its own, a trailer line it cannot read) leaves the one
    // there was when the hop had its connection.
    long error = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &error);
    return error == errnoAtConnect_;
}

FetchTime Transfer::now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

std::size_t Transfer::onBody(char* data, std::size_t, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    transfer->received_ += count;
    const std::string_view raw(data, count);
    if (!transfer->chunks_) return transfer->take(raw) ? count : 0;
    ChunkedBody& chunks = *transfer->chunks_;
    std::vector<std::string_view>& pieces = transfer->pieces_;
    pieces.clear();
    chunks.read(raw, pieces);
    for (const std::string_view piece : pieces)
        if (!transfer->take(piece)) return 0;
    // The trailer section counts with the head: an endless one ends here.
    if (transfer->headBytes_ + chunks.trailerBytes() > transfer->limits_.maxHeadBytes) {
        transfer->stop_ = Stop::kMalformed;
        return 0;
    }
    return count;
}

bool Transfer::take(std::string_view bytes) {
    if (!decoder_) return keep(bytes);
    const bool undone =
        decoder_->feed(bytes, [this](std::string_view piece) { return keep(piece); });
    // A redirect's body is kept as far as it goes, but held to nothing.
    if (!undone && bodyIsRead_) stop_ = Stop::kBadCoding;
    return stop_ == Stop::kNone;
}

bool Transfer::keep(std::string_view bytes) {
    Response& response = response_;
    const std::size_t maxBody = limits_.maxBodyBytes;
    if (response.body.empty()) {
        // A list page fits in the first reservation; a larger body grows as it comes.
        curl_off_t announced = -1;
        curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0)
            response.body.reserve(
                std::min({static_cast<std::size_t>(announced), maxBody, kFirstReserve}));
    }
    // The bound ends the read like a failed read: what came stays the body.
    const std::size_t taken = std::min(bytes.size(), maxBody - response.body.size());
    if (taken < bytes.size()) stop_ = Stop::kBodyCut;
    if (response.firstZero == Bytes::npos) {
        // Found while the bytes are still in cache.
        if (const std::size_t zero = bytes.substr(0, taken).find('\0'); zero != Bytes::npos)
            response.firstZero = response.body.size() + zero;
    }
    response.body.append(bytes.data(), taken);
    return taken == bytes.size();
}

std::size_t Transfer::onHeader(char* data, std::size_t, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    transfer->received_ += count;
    // The head of an answer is bounded, interim blocks and all, below
    // libcurl's own bounds: past it the answer is no page.
    transfer->headBytes_ += count;
    if (transfer->headBytes_ > transfer->limits_.maxHeadBytes) {
        transfer->stop_ = Stop::kMalformed;
        return 0;
    }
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
        case BodyVerdict::kReadable: {
            const BodyCoding coding = transfer->framing_.coding();
            transfer->bodyIsRead_ = bodyIsRead;
            if (coding.chunked) transfer->chunks_.emplace();
            if (!coding.content.empty())
                transfer->decoder_ = std::make_unique<ContentDecoder>(coding.content);
            return count;
        }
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
    curl_easy_getinfo(transfer->easy_.get(), CURLINFO_OS_ERRNO, &transfer->errnoAtConnect_);
    return CURL_PREREQFUNC_OK;
}

}  // namespace varnel::web
