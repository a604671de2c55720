#include "web/fetch_page.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "text/codepage.h"
#include "web/cookies.h"
#include "web/fetch_settings.h"
#include "web/fetch_steps.h"
#include "web/url.h"

namespace varnel::web {
namespace {

using Clock = std::chrono::steady_clock;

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

void initCurl() {
    static const CURLcode done = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)done;
}

std::mutex& limitsMutex() {
    static std::mutex mutex;
    return mutex;
}
FetchLimits& currentLimits() {
    static FetchLimits limits;
    return limits;
}

// The process-wide cookie store every call without a cookie text uses, as
// the Windows client kept one for the whole process.
class CookieStore {
public:
    static CookieStore& instance() {
        static CookieStore store;
        return store;
    }
    CURLSH* share() const { return share_.get(); }

private:
    CookieStore() {
        initCurl();
        share_.reset(curl_share_init());
        if (!share_) return;
        curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &CookieStore::lock);
        curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &CookieStore::unlock);
        curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<CookieStore*>(self)->mutexes_[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<CookieStore*>(self)->mutexes_[static_cast<std::size_t>(data)].unlock();
    }

    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
    SharePtr share_;
};

// One response being received, with the clock of the receive timeout.
struct Transfer {
    CURL* easy = nullptr;
    Bytes body;
    RawHeaderBlock headers;
    std::size_t maxBody = 0;
    std::size_t firstZero = Bytes::npos;  // found while the bytes are still in cache
    Clock::duration receiveTimeout{};
    // The receive clock: when the current silence began (unset while bytes flow).
    std::optional<Clock::time_point> quietSince;
    bool moved = false;  // a header or body byte came since the last progress call
    curl_off_t seenDown = 0;
    curl_off_t seenUp = 0;

    void restart() {
        body.clear();
        firstZero = Bytes::npos;
        headers.clear();
        quietSince.reset();
        moved = false;
        seenDown = seenUp = 0;
    }
};

std::size_t onBody(char* data, std::size_t, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->moved = true;
    if (transfer->body.empty()) {
        // One allocation for the announced length saves copying a large page as it grows.
        curl_off_t announced = -1;
        curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0)
            transfer->body.reserve(
                std::min(static_cast<std::size_t>(announced), transfer->maxBody));
    }
    // The bound ends the read like a failed read: what came stays the body.
    const std::size_t taken = std::min(count, transfer->maxBody - transfer->body.size());
    if (transfer->firstZero == Bytes::npos) {
        if (const void* zero = std::memchr(data, 0, taken))
            transfer->firstZero = transfer->body.size() +
                                  static_cast<std::size_t>(static_cast<const char*>(zero) - data);
    }
    transfer->body.append(data, taken);
    return taken == count ? count : 0;
}

std::size_t onHeader(char* data, std::size_t, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->moved = true;
    transfer->headers.addLine(std::string_view(data, count));
    return count;
}

// Called by libcurl many times a second while the exchange runs; ends it after
// receiveTimeout without a byte. The clock is read only while nothing moves.
int onProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->moved || down != transfer->seenDown || up != transfer->seenUp) {
        transfer->moved = false;
        transfer->seenDown = down;
        transfer->seenUp = up;
        transfer->quietSince.reset();
        return 0;
    }
    const Clock::time_point now = Clock::now();
    if (!transfer->quietSince) {
        transfer->quietSince = now;
        return 0;
    }
    curl_off_t sentAt = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_PRETRANSFER_TIME_T, &sentAt);
    if (sentAt == 0) {
        transfer->quietSince = now;  // still connecting: the connect timeout governs
        return 0;
    }
    return now - *transfer->quietSince > transfer->receiveTimeout ? 1 : 0;
}

bool isHostByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// The address libcurl connects to: scheme, host and port as the Windows
// client took them apart, plus the target without its fragment so relative
// redirects resolve against the page. "" when the host or port cannot be
// connected to at all. The host is checked byte by byte and the target comes
// in its wire form, so the pieces cannot change how the address parses.
std::string connectionUrl(const Text& url, bool secure, const Text& wireTarget) {
    const Text host = urlHost(url);
    const int port = urlPort(url);
    if (host.empty() || port < 1 || port > 65535) return {};
    for (char c : host)
        if (!isHostByte(c)) return {};
    std::string address = secure ? "https://" : "http://";
    address += host;
    address += ':';
    address += toText(port);
    address += std::string_view(wireTarget).substr(0, wireTarget.find('#'));
    return address;
}

// Whether a line starts with `name` (given in lower case), ignoring ASCII case.
bool hasLineNamed(const TextArray& lines, std::string_view name) {
    const auto sameIgnoringCase = [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    };
    for (const Text& line : lines) {
        if (line.size() >= name.size() &&
            std::equal(name.begin(), name.end(), line.begin(), sameIgnoringCase))
            return true;
    }
    return false;
}

// The header list handed to libcurl: our lines, plus empty entries that keep
// libcurl from adding lines of its own where it would (Accept always;
// Content-Type and Expect with a body; Proxy-Connection through a proxy).
ListPtr headerList(const TextArray& lines, bool withBody, bool viaProxy) {
    ListPtr list;
    auto add = [&list](const char* line) {
        curl_slist* grown = curl_slist_append(list.get(), line);
        if (grown == nullptr) return false;
        (void)list.release();
        list.reset(grown);
        return true;
    };
    for (const Text& line : lines)
        if (!add(line.c_str())) return nullptr;
    const struct {
        const char* name;
        bool wanted;
    } suppressed[] = {{"accept:", true},
                      {"content-type:", withBody},
                      {"expect:", withBody},
                      {"proxy-connection:", viaProxy}};
    for (const auto& entry : suppressed) {
        if (!entry.wanted || hasLineNamed(lines, entry.name)) continue;
        if (!add(entry.name)) return nullptr;
    }
    return list;
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Hop {
    std::string url;     // what libcurl connects to and resolves redirects against
    std::string target;  // the request target on the wire; "" lets libcurl build it
    bool secure = false;
    bool post = false;
    bool body = false;
};

// Sends the request and follows redirects unless told not to; `transfer`
// ends up holding the response that ended the exchange.
void perform(CURL* easy, Hop hop, const Bytes& body, const Text* proxy, bool noRedirect,
             int maxRedirects, Transfer& transfer) {
    for (int redirects = 0;; ++redirects) {
        curl_easy_setopt(easy, CURLOPT_URL, hop.url.c_str());
        curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET,
                         hop.target.empty() ? nullptr : hop.target.c_str());
        // The proxy serves the http scheme only; "" also keeps libcurl off the environment.
        const bool viaProxy = proxy != nullptr && !proxy->empty() && !hop.secure;
        const Text proxyUrl = viaProxy ? "http://" + *proxy : Text();
        curl_easy_setopt(easy, CURLOPT_PROXY, proxyUrl.c_str());
        if (hop.post || hop.body) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.post ? nullptr : "GET");
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
        }
        transfer.restart();
        curl_easy_perform(easy);

        const int status = transfer.headers.status();
        if (noRedirect || redirects >= maxRedirects || !isRedirect(status)) return;
        char* next = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || next == nullptr)
            return;
        const std::string nextUrl(next);
        const bool nextSecure = nextUrl.starts_with("https://");
        if (!nextSecure && !nextUrl.starts_with("http://")) return;
        if (hop.secure && !nextSecure) return;  // no downgrade from TLS to plain http
        hop.url = nextUrl;
        hop.target.clear();
        hop.secure = nextSecure;
        if (status == 301 || status == 302 || status == 303) hop.post = hop.body = false;
    }
}

// Steps up to the 301 test: one exchange and the scanning of its answer.
// False when no exchange could be opened (no caller variable changed).
bool exchangeOnce(const Text& url, int method, const Text& postText, Text* cookieText,
                  Text& returnedCookies, Text& extraHeaders, Text& location, bool noRedirect,
                  Bytes& postBytes, const Text* proxy, Text& rawHeaders, const FetchLimits& limits,
                  Bytes& body, std::size_t& firstZero) {
    const Text agent = singleLine(agentFor(extraHeaders));
    initCurl();
    const EasyPtr easy(curl_easy_init());
    if (!easy) return false;

    const bool secure = toLower(left(url, 5)) == "https";
    const Text target = safeRequestTarget(urlPath(url));
    const std::string address = connectionUrl(url, secure, target);
    Text headers = extraHeaders;
    completeExtraHeaders(headers, url, cookieText != nullptr ? *cookieText : Text());
    const ListPtr list =
        headerList(requestHeaderLines(headers), method != 0, proxy != nullptr && !proxy->empty());
    if (!list) return false;

    extraHeaders = headers;
    if (method != 0 && postBytes.empty()) postBytes = postText;

    Transfer transfer;
    transfer.easy = easy.get();
    transfer.maxBody = limits.maxBodyBytes;
    transfer.receiveTimeout = limits.receiveTimeout;
    if (!address.empty()) {
        CURL* h = easy.get();
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(limits.connectTimeout.count()));
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
        if (cookieText == nullptr) {
            curl_easy_setopt(h, CURLOPT_SHARE, CookieStore::instance().share());
            curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
        }
        Hop hop;
        hop.url = address;
        const bool proxied = proxy != nullptr && !secure && !proxy->empty();
        hop.target = proxied ? "http://" + urlHost(url, false, true) + target : target;
        hop.secure = secure;
        hop.post = method == 1;
        // A GET carries a body only when there is one; a POST always says its length.
        hop.body = method != 0 && (method == 1 || !postBytes.empty());
        perform(h, hop, postBytes, proxy, noRedirect, limits.maxRedirects, transfer);
    }

    rawHeaders = rawHeadersText(transfer.headers.block());
    scanHeaderLines(rawHeaders, location, returnedCookies);
    if (cookieText != nullptr) mergeCookies(*cookieText, returnedCookies);
    if (location.empty()) location = rawHeaders;
    body = std::move(transfer.body);
    firstZero = transfer.firstZero;
    return true;
}

// The body ends at its first zero byte either way, and a zero byte stays a
// zero byte through the conversion, so only the bytes before it are converted.
Text finishBody(Bytes&& body, std::size_t firstZero, const Text& rawHeaders) {
    const bool utf8 = bodyIsUtf8(body, rawHeaders);
    if (firstZero < body.size()) body.resize(firstZero);
    if (utf8) return utf8ToGbk(body);
    return std::move(body);
}

}  // namespace

FetchLimits fetchLimits() {
    const std::lock_guard lock(limitsMutex());
    return currentLimits();
}

void setFetchLimits(const FetchLimits& limits) {
    const std::lock_guard lock(limitsMutex());
    currentLimits() = limits;
}

void clearCookieStore() {
    initCurl();
    const EasyPtr easy(curl_easy_init());
    if (!easy) return;
    curl_easy_setopt(easy.get(), CURLOPT_SHARE, CookieStore::instance().share());
    curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
}

Text decodeBody(const Bytes& body, const Text& rawHeaders) {
    return decodeBody(Bytes(body), rawHeaders);
}

Text decodeBody(Bytes&& body, const Text& rawHeaders) {
    const std::size_t firstZero = body.find('\0');
    return finishBody(std::move(body), firstZero, rawHeaders);
}

Text fetchPage(const Text& url, int method, const Text* postText, Text* cookieText,
               Text* returnedCookies, Text* extraHeaders, Text* location, bool noRedirect,
               Bytes* postBytes, const Text* proxy, Text* rawHeaders) {
    const FetchLimits limits = fetchLimits();
    const Text noText;
    Text address = url;
    for (int repeat = 0;; ++repeat) {
        // A repetition is a fresh call with the same arguments: those the
        // caller did not supply start empty again.
        Text ownReturned, ownHeaders, ownLocation, ownRaw;
        Bytes ownPost;
        Text& returned = returnedCookies != nullptr ? *returnedCookies : ownReturned;
        Text& headers = extraHeaders != nullptr ? *extraHeaders : ownHeaders;
        Text& where = location != nullptr ? *location : ownLocation;
        Bytes& post = postBytes != nullptr ? *postBytes : ownPost;
        Text& raw = rawHeaders != nullptr ? *rawHeaders : ownRaw;
        Bytes body;
        std::size_t firstZero = Bytes::npos;
        if (!exchangeOnce(address, method, postText != nullptr ? *postText : noText, cookieText,
                          returned, headers, where, noRedirect, post, proxy, raw, limits, body,
                          firstZero))
            return {};
        // At the repetition bound the 301 answer counts as any other answer.
        if (!isMoved301(raw) || repeat >= limits.maxRepeats)
            return finishBody(std::move(body), firstZero, raw);
        Text next = where;
        next += urlPath(address);
        address = std::move(next);
        where.clear();
    }
}

}  // namespace varnel::web
