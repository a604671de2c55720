#include "web/transfer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace varnel::web {
namespace {

// The address libcurl connects to: scheme, host and port of the one reading,
// plus the target without its fragment so relative redirects resolve against
// the page. The host holds host bytes only and the target comes in its wire
// form, so the pieces cannot change how libcurl parses the address.
std::string connectionUrl(const Address& address, const Text& wireTarget) {
    std::string url = address.secure ? "https://" : "http://";
    url += address.host;
    url += ':';
    url += toText(address.port);
    url += std::string_view(wireTarget).substr(0, wireTarget.find('#'));
    return url;
}

// Whether a line starts with `name` (given in lower case), ignoring ASCII case.
bool hasLineNamed(const TextArray& lines, std::string_view name) {
    for (const Text& line : lines)
        if (line.size() >= name.size() && toLower(line.substr(0, name.size())) == name) return true;
    return false;
}

// The header list handed to libcurl: the entries that put our lines on the
// wire as written (headerEntries), then empty entries that keep libcurl from
// adding lines of its own: Accept, Content-Type, Expect and Proxy-Connection
// always; Host and Content-Length when one of our lines carries the name (a
// line of ours of that name may sit inside an entry, where libcurl does not
// see it). An entry of ours of the same name comes first, so libcurl sees ours.
ListPtr headerList(const Text& agent, const TextArray& lines) {
    ListPtr list;
    auto add = [&list](const char* line) {
        curl_slist* grown = curl_slist_append(list.get(), line);
        if (grown == nullptr) return false;
        (void)list.release();
        list.reset(grown);
        return true;
    };
    for (const Text& entry : headerEntries(agent, lines))
        if (!add(entry.c_str())) return nullptr;
    const struct {
        const char* name;
        bool wanted;
    } suppressed[] = {{"Accept:", true},
                      {"Content-Type:", true},
                      {"Expect:", true},
                      {"Proxy-Connection:", true},
                      {"Host:", hasLineNamed(lines, "host:")},
                      {"Content-Length:", hasLineNamed(lines, "content-length:")}};
    for (const auto& entry : suppressed)
        if (entry.wanted && !add(entry.name)) return nullptr;
    return list;
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Header lines that carry the caller's secrets: they go to the place the
// request was addressed to and to no other, as libcurl's own redirects do.
bool isSecretLine(std::string_view line) {
    const std::size_t end = line.find_first_of(":;");
    if (end == std::string_view::npos) return false;
    const Text name = toLower(trim(line.substr(0, end)));
    return name == "cookie" || name == "authorization";
}

// A certificate that failed the check, as libcurl reports it.
bool isCertificateFailure(CURLcode result) {
    return result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_ISSUER_ERROR ||
           result == CURLE_SSL_INVALIDCERTSTATUS || result == CURLE_SSL_PINNEDPUBKEYNOTMATCH;
}

// Whether bytes (or the site's close) wait on a socket nobody reads.
bool hasWaitingInput(curl_socket_t socket) {
    pollfd entry{socket, POLLIN | POLLPRI, 0};
    return ::poll(&entry, 1, 0) > 0 && entry.revents != 0;
}

// Puts a connection out of use: the socket number comes to stand for a
// connection that its peer has closed, so libcurl's check before reuse finds
// it gone and closes it; the real connection closes here. libcurl has no
// call that closes one kept connection.
void retireSocket(curl_socket_t socket) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        ::shutdown(socket, SHUT_RDWR);
        return;
    }
    ::close(pair[1]);
    ::dup3(pair[0], socket, O_CLOEXEC);
    ::close(pair[0]);
}

// The port a socket is bound to on this end; 0 when it has none.
int localPort(curl_socket_t socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

// How long the driver waits on the network at a time, and how soon after the
// last call the wait callback may be called again: while nothing comes it
// runs every wait step; while bytes flow, no more often than the spacing.
constexpr std::chrono::milliseconds kWaitStep{10};
constexpr std::chrono::milliseconds kWaitSpacing{5};
// A body grows as it arrives from at most this much reserved up front: a
// Content-Length is only what the server says.
constexpr std::size_t kFirstReserve = std::size_t{256} << 10;

}  // namespace

TransferDriver& TransferDriver::forThisThread() {
    thread_local TransferDriver driver;
    return driver;
}

TransferDriver::TransferDriver() {
    initCurl();
    multi_.reset(curl_multi_init());
}

bool TransferDriver::attach(CURL* easy) {
    if (!multi_) return false;
    for (auto& [socket, state] : sockets_)
        if (state.user == nullptr) retireIfDirty(socket, state);
    if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) return false;
    ++running_;
    return true;
}

void TransferDriver::detach(Transfer& transfer, CURL* easy) {
    curl_multi_remove_handle(multi_.get(), easy);
    --running_;
    // Its connection now waits for the next request: anything on it already
    // is more than its answer held.
    for (auto& [socket, state] : sockets_) {
        if (state.user != &transfer) continue;
        state.user = nullptr;
        retireIfDirty(socket, state);
    }
}

void TransferDriver::claim(const Transfer& transfer, int port) {
    for (auto& [socket, state] : sockets_)
        if (!state.retired && localPort(socket) == port) state.user = &transfer;
}

void TransferDriver::retireIfDirty(curl_socket_t socket, Socket& state) {
    if (state.retired || !hasWaitingInput(socket)) return;
    retireSocket(socket);
    state.retired = true;
}

curl_socket_t TransferDriver::openSocket(void* transfer, curlsocktype, curl_sockaddr* address) {
    const curl_socket_t socket =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket == CURL_SOCKET_BAD) return socket;
    forThisThread().sockets_[socket] = {.user = static_cast<const Transfer*>(transfer)};
    return socket;
}

int TransferDriver::closeSocket(void* driver, curl_socket_t socket) {
    static_cast<TransferDriver*>(driver)->sockets_.erase(socket);
    return ::close(socket);
}

void TransferDriver::perform() {
    int running = 0;
    curl_multi_perform(multi_.get(), &running);
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        if (transfer == nullptr) continue;
        transfer->done_ = true;
        transfer->result_ = message->data.result;
    }
}

void TransferDriver::wait(std::chrono::milliseconds step) {
    curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(step.count()), nullptr);
}

void TransferDriver::closeConnections() {
    if (running_ > 0) return;
    multi_.reset(curl_multi_init());
}

PaceWatch::PaceWatch(std::chrono::milliseconds window, std::uint64_t bytes)
    : window_(window), bytes_(bytes) {}

void PaceWatch::start(FetchTime at, std::uint64_t moved) {
    marks_.clear();
    marks_.push_back({at, moved});
}

bool PaceWatch::tooSlow(FetchTime now, std::uint64_t moved) {
    if (moved > marks_.back().moved) marks_.push_back({now, moved});
    // A span as long as the window is borne; a longer one that brought too
    // little ends the transfer.
    const FetchTime windowStart = now - window_;
    // Of the marks before the window, only the newest says what it brought.
    while (marks_.size() > 1 && marks_[1].at < windowStart) marks_.pop_front();
    // A mark `bytes_` or more behind the newest count can never decide: the
    // newest such one gives the same answer.
    while (marks_.size() > 1 && marks_[1].moved + bytes_ <= moved) marks_.pop_front();
    return marks_.front().at < windowStart && moved - marks_.front().moved < bytes_;
}

void initCurl() {
    static const CURLcode done = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)done;
}

Share::Share(std::initializer_list<curl_lock_data> kinds) {
    initCurl();
    share_.reset(curl_share_init());
    if (!share_) return;
    curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &Share::lock);
    curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &Share::unlock);
    curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
    for (const curl_lock_data kind : kinds) curl_share_setopt(share_.get(), CURLSHOPT_SHARE, kind);
}

void Share::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Share*>(self)->mutexes_[static_cast<std::size_t>(data)].lock();
}

void Share::unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Share*>(self)->mutexes_[static_cast<std::size_t>(data)].unlock();
}

CookieStore& CookieStore::instance() {
    static CookieStore store;
    return store;
}

CookieStore::CookieStore() : share_({CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_SSL_SESSION}) {}

CURLSH* ownCookieSessions() {
    static const Share sessions({CURL_LOCK_DATA_SSL_SESSION});
    return sessions.get();
}

void CookieStore::clear() {
    const EasyPtr easy(curl_easy_init());
    if (!easy) return;
    curl_easy_setopt(easy.get(), CURLOPT_SHARE, share());
    curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
}

// One request on the wire: the first, or one a redirect leads to.
struct Transfer::Hop {
    std::string url;     // what libcurl connects to and resolves redirects against
    std::string target;  // the request target on the wire; "" lets libcurl build it
    bool secure = false;
    bool post = false;       // the verb is POST
    bool body = false;       // a body goes out
    bool elsewhere = false;  // scheme, host or port differ from the first hop's
};

Transfer::Transfer(FetchLimits limits, RequestScope scope)
    : limits_(std::move(limits)), scope_(scope), pace_(limits_.slowWindow, limits_.slowBytes) {
    initCurl();
    easy_.reset(curl_easy_init());
}

// The handle goes before the header list and the buffers it points at.
Transfer::~Transfer() { easy_.reset(); }

bool Transfer::open(const Outgoing& request) {
    if (!easy_) return false;
    first_ = request.address;
    agent_ = request.agent;
    headerLines_ = request.headerLines;
    secure_ = request.address && request.address->secure;
    const Text target = request.address ? safeRequestTarget(request.address->target) : Text();
    address_ = request.address ? connectionUrl(*request.address, target) : std::string();
    headerList_ = headerList(request.agent, request.headerLines);
    if (!headerList_) return false;
    // Through the proxy the request line names the whole address: the host
    // and port that were checked, as the Host line names them.
    const bool proxied = !request.proxy.empty() && !secure_;
    target_ =
        proxied && request.address ? "http://" + hostAndPort(*request.address) + target : target;
    proxy_ = request.proxy;
    method_ = request.method;
    noRedirect_ = request.noRedirect;
    if (!address_.empty()) setOptions(request);
    return true;
}

// The options that hold for every hop of the exchange.
void Transfer::setOptions(const Outgoing& request) {
    CURL* h = easy_.get();
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // send() follows, hop by hop
    curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!limits_.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, limits_.caFile.c_str());
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &TransferDriver::openSocket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &TransferDriver::closeSocket);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, &TransferDriver::forThisThread());
    curl_easy_setopt(h, CURLOPT_USERAGENT, request.agent.c_str());
    curl_easy_setopt(h, CURLOPT_PRIVATE, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    if (!request.ownCookies) {
        curl_easy_setopt(h, CURLOPT_SHARE, CookieStore::instance().share());
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    } else {
        curl_easy_setopt(h, CURLOPT_SHARE, ownCookieSessions());
    }
}

Response Transfer::perform(std::string_view body) {
    if (address_.empty()) return {.outcome = Outcome::kCannotConnect};
    Hop hop;
    hop.url = address_;
    hop.target = target_;
    hop.secure = secure_;
    hop.post = method_ == Method::kPost;
    // A GET carries a body only when there is one; a POST always says its length.
    hop.body = method_ == Method::kPost || (method_ == Method::kGetWithBody && !body.empty());
    for (int redirects = 0;; ++redirects) {
        send(hop, body);
        const int status = headers_.status();
        if (stop_ != Stop::kNone || noRedirect_ || !isRedirect(status)) break;
        // A redirect to follow: at the bound, or without a place to go, it
        // leads nowhere, and that is no page.
        std::optional<Hop> next;
        if (redirects < limits_.maxRedirects) next = nextHop(hop, status);
        if (!next) {
            nowhere_ = true;
            break;
        }
        hop = std::move(*next);
    }
    response_.headerBlock = headers_.block();
    response_.contentType = headers_.contentType();
    response_.status = headers_.status();
    response_.outcome = outcome();
    return std::move(response_);
}

std::optional<Transfer::Hop> Transfer::nextHop(const Hop& hop, int status) const {
    char* location = nullptr;
    if (curl_easy_getinfo(easy_.get(), CURLINFO_REDIRECT_URL, &location) != CURLE_OK ||
        location == nullptr)
        return std::nullopt;
    const std::string nextUrl(location);
    const std::optional<Address> address =
        hasHttpScheme(nextUrl) ? readAddress(nextUrl) : std::nullopt;
    if (!address) return std::nullopt;
    if (hop.secure && !address->secure) return std::nullopt;  // no downgrade from TLS to plain http
    Hop next = hop;
    next.url = nextUrl;
    next.target.clear();
    next.secure = address->secure;
    next.elsewhere = !first_ || address->secure != first_->secure ||
                     address->host != first_->host || address->port != first_->port;
    // As user agents do, the answers 301, 302 and 303 turn the request into a plain GET.
    if (status == 301 || status == 302 || status == 303) next.post = next.body = false;
    return next;
}

curl_slist* Transfer::headersFor(const Hop& hop) {
    if (!hop.elsewhere) return headerList_.get();
    if (!headerListElsewhere_) {
        TextArray lines;
        for (const Text& line : headerLines_)
            if (!isSecretLine(line)) lines.push_back(line);
        headerListElsewhere_ = headerList(agent_, lines);
    }
    // Without memory for the list, no line of the caller's goes rather than every one.
    return headerListElsewhere_ ? headerListElsewhere_.get() : nullptr;
}

// Sends one hop and receives its answer.
void Transfer::send(const Hop& hop, std::string_view body) {
    CURL* h = easy_.get();
    curl_easy_setopt(h, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headersFor(hop));
    // A POST goes out on a new connection: libcurl sends a request again by
    // itself when a reused connection dies before the answer, and a POST the
    // site may have acted on must not go twice.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, hop.post ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_REQUEST_TARGET, hop.target.empty() ? nullptr : hop.target.c_str());
    // The proxy serves the http scheme only; "" also keeps libcurl off the environment.
    const bool viaProxy = !proxy_.empty() && !hop.secure;
    const Text proxyUrl = viaProxy ? "http://" + proxy_ : Text();
    curl_easy_setopt(h, CURLOPT_PROXY, proxyUrl.c_str());
    if (hop.post || hop.body) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.post ? nullptr : "GET");
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    }
    // The slow-transfer rule governs the connection phase too (see inTime);
    // libcurl's own connect timeout only keeps it within the total bound.
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(scope_.deadline - now());
    const auto connectTimeout = std::max(remaining, std::chrono::milliseconds{1});
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &Transfer::onConnected);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, this);
    restart();
    run();
}

// Drives the hop on the thread's driver until libcurl is done with it, the
// clock ends it, or the wait callback asks to stop. Stopped early, the hop is
// taken off the driver unfinished, which closes its connection.
void Transfer::run() {
    TransferDriver& driver = TransferDriver::forThisThread();
    if (!driver.attach(easy_.get())) {
        result_ = CURLE_FAILED_INIT;
        return;
    }
    lastWait_ = Clock::now();
    // The slow-transfer rule holds from the start: resolving, connecting and
    // the TLS handshake count as time in which nothing came.
    pace_.start(now(), 0);
    for (;;) {
        driver.perform();
        if (done_) break;
        if (!inTime()) {
            stop_ = Stop::kTimedOut;
            break;
        }
        if (!keepWaiting()) {
            stop_ = Stop::kCancelled;
            break;
        }
        driver.wait(kWaitStep);
    }
    driver.detach(*this, easy_.get());
}

// Calls the wait callback when it is due; false when it asks to stop.
bool Transfer::keepWaiting() {
    if (scope_.onWait == nullptr || !*scope_.onWait) return true;
    const Clock::time_point at = Clock::now();
    if (at - lastWait_ < kWaitSpacing) return true;
    const bool goOn = (*scope_.onWait)();
    lastWait_ = Clock::now();
    return goOn;
}

// The total bound and the slow-transfer rule, from the start of the hop.
bool Transfer::inTime() {
    const Clock::time_point at = now();
    if (at >= scope_.deadline) return false;
    curl_off_t sent = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_SIZE_UPLOAD_T, &sent);
    const std::uint64_t moved =
        received_ + static_cast<std::uint64_t>(std::max<curl_off_t>(sent, 0));
    return !pace_.tooSlow(at, moved);
}

void Transfer::restart() {
    response_ = {};
    headers_.clear();
    received_ = 0;
    pace_ = PaceWatch(limits_.slowWindow, limits_.slowBytes);
    stop_ = Stop::kNone;
    done_ = false;
    connected_ = false;
    nowhere_ = false;
    result_ = CURLE_OK;
}

Outcome Transfer::outcome() const {
    switch (stop_) {
        case Stop::kCancelled:
            return Outcome::kCancelled;
        case Stop::kTimedOut:
            // Before the request went out the site could not be reached in time.
            return connected_ ? Outcome::kTimedOut : Outcome::kCannotConnect;
        case Stop::kBodyCut:
            return Outcome::kBodyCut;
        case Stop::kNone:
            break;
    }
    if (isCertificateFailure(result_)) return Outcome::kBadCertificate;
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

Transfer::Clock::time_point Transfer::now() const {
    return limits_.clock ? limits_.clock() : Clock::now();
}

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
    transfer->headers_.addLine(std::string_view(data, count));
    return count;
}

// libcurl has a connection (and its TLS) for the request, which goes out next.
int Transfer::onConnected(void* self, char*, char*, int, int localPort) {
    auto* transfer = static_cast<Transfer*>(self);
    transfer->connected_ = true;
    TransferDriver::forThisThread().claim(*transfer, localPort);
    return CURL_PREREQFUNC_OK;
}

}  // namespace varnel::web
