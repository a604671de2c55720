#include "web/transfer.h"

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

}  // namespace

void initCurl() {
    static const CURLcode done = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)done;
}

CookieStore& CookieStore::instance() {
    static CookieStore store;
    return store;
}

CookieStore::CookieStore() {
    initCurl();
    share_.reset(curl_share_init());
    if (!share_) return;
    curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &CookieStore::lock);
    curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &CookieStore::unlock);
    curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

void CookieStore::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CookieStore*>(self)->mutexes_[static_cast<std::size_t>(data)].lock();
}

void CookieStore::unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CookieStore*>(self)->mutexes_[static_cast<std::size_t>(data)].unlock();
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
    bool post = false;  // the verb is POST
    bool body = false;  // a body goes out
};

Transfer::Transfer(FetchLimits limits) : limits_(std::move(limits)) {
    initCurl();
    easy_.reset(curl_easy_init());
}

bool Transfer::open(const Outgoing& request) {
    if (!easy_) return false;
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
    curl_easy_setopt(h, CURLOPT_USERAGENT, request.agent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList_.get());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(limits_.connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    if (!request.ownCookies) {
        curl_easy_setopt(h, CURLOPT_SHARE, CookieStore::instance().share());
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    }
}

Response Transfer::perform(std::string_view body) {
    if (address_.empty()) return {};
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
        if (noRedirect_ || redirects >= limits_.maxRedirects || !isRedirect(status)) break;
        char* next = nullptr;
        if (curl_easy_getinfo(easy_.get(), CURLINFO_REDIRECT_URL, &next) != CURLE_OK ||
            next == nullptr)
            break;
        const std::string nextUrl(next);
        const bool nextSecure = nextUrl.starts_with("https://");
        if (!nextSecure && !nextUrl.starts_with("http://")) break;
        if (hop.secure && !nextSecure) break;  // no downgrade from TLS to plain http
        hop.url = nextUrl;
        hop.target.clear();
        hop.secure = nextSecure;
        // As user agents do, the answers 301, 302 and 303 turn the request into a plain GET.
        if (status == 301 || status == 302 || status == 303) hop.post = hop.body = false;
    }
    response_.headerBlock = headers_.block();
    return std::move(response_);
}

// Sends one hop and receives its answer.
void Transfer::send(const Hop& hop, std::string_view body) {
    CURL* h = easy_.get();
    curl_easy_setopt(h, CURLOPT_URL, hop.url.c_str());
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
    restart();
    curl_easy_perform(h);
}

void Transfer::restart() {
    response_ = {};
    headers_.clear();
    quietSince_.reset();
    moved_ = false;
    seenDown_ = seenUp_ = 0;
}

Transfer::Clock::time_point Transfer::now() const {
    return limits_.clock ? limits_.clock() : Clock::now();
}

std::size_t Transfer::onBody(char* data, std::size_t, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    Response& response = transfer->response_;
    const std::size_t maxBody = transfer->limits_.maxBodyBytes;
    transfer->moved_ = true;
    if (response.body.empty()) {
        // One allocation for the announced length saves copying a large page as it grows.
        curl_off_t announced = -1;
        curl_easy_getinfo(transfer->easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0)
            response.body.reserve(std::min(static_cast<std::size_t>(announced), maxBody));
    }
    // The bound ends the read like a failed read: what came stays the body.
    const std::size_t taken = std::min(count, maxBody - response.body.size());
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
    transfer->moved_ = true;
    transfer->headers_.addLine(std::string_view(data, count));
    return count;
}

// Called by libcurl many times a second while the exchange runs, about once a
// second while nothing comes; ends it after the receive timeout without a
// byte. The clock is read only while nothing moves.
int Transfer::onProgress(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* transfer = static_cast<Transfer*>(self);
    if (transfer->moved_ || down != transfer->seenDown_ || up != transfer->seenUp_) {
        transfer->moved_ = false;
        transfer->seenDown_ = down;
        transfer->seenUp_ = up;
        transfer->quietSince_.reset();
        return 0;
    }
    const Clock::time_point now = transfer->now();
    if (!transfer->quietSince_) {
        transfer->quietSince_ = now;
        return 0;
    }
    curl_off_t sentAt = 0;
    curl_easy_getinfo(transfer->easy_.get(), CURLINFO_PRETRANSFER_TIME_T, &sentAt);
    if (sentAt == 0) {
        transfer->quietSince_ = now;  // still connecting: the connect timeout governs
        return 0;
    }
    return now - *transfer->quietSince_ > transfer->limits_.receiveTimeout ? 1 : 0;
}

}  // namespace varnel::web
