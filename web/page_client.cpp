#include "web/page_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "web/address.h"
#include "web/body_text.h"
#include "web/connection_pool.h"
#include "web/cookies.h"
#include "web/request_text.h"
#include "web/response_head.h"
#include "web/transfer.h"

namespace varnel::web {

namespace {

// How often the slow-transfer rule and the total bound are looked at while a
// transfer runs; between looks only what libcurl asks for wakes the loop.
constexpr std::chrono::milliseconds kLimitLook{50};

}  // namespace

// One page request: its exchanges, repeated at the new address after a
// "301 Moved" answer when redirects are not followed.
struct Exchange {
    PageClient::RequestId id = 0;
    FetchRequest request;  // its in/out fields are rewritten as the exchange goes
    PageClient::Done done;
    FetchResult result;
    Text url;                        // of the exchange under way
    std::optional<Address> address;  // its one reading
    int repeat = 0;
    FetchTime deadline{};                // the total bound, on the client's clock
    std::unique_ptr<Transfer> transfer;  // of the exchange under way
    ConnectionPool* pool = nullptr;      // where its hop is attached; null between hops
    bool finished = false;               // its end is on its way to the caller
};

PageClient::PageClient(EventLoop& loop, FetchClock clock) : loop_(loop), clock_(std::move(clock)) {
    loop_.setHandlers(
        {.socketReady = [this](int socket, unsigned events) { onSocket(socket, events); },
         .timerDue = [this] { onTimer(); }});
}

PageClient::~PageClient() {
    for (auto& [id, exchange] : exchanges_)
        if (exchange->pool != nullptr) exchange->pool->detach(exchange->transfer->handle());
    exchanges_.clear();
    retired_.clear();
    current_.reset();
    loop_.setTimer(std::nullopt);
    loop_.setHandlers({});
}

FetchTime PageClient::now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

PageClient::RequestId PageClient::start(FetchRequest request, Done done) {
    auto owned = std::make_unique<Exchange>();
    Exchange& exchange = *owned;
    exchange.id = ++lastId_;
    exchange.request = std::move(request);
    exchange.done = std::move(done);
    exchange.url = exchange.request.url;
    exchange.deadline = now() + exchange.request.limits.totalTimeout;
    exchanges_.emplace(exchange.id, std::move(owned));
    startRepetition(exchange);
    settle();
    return exchange.id;
}

void PageClient::cancel(RequestId id) {
    const auto it = exchanges_.find(id);
    if (it == exchanges_.end()) return;
    Exchange& exchange = *it->second;
    // Taken off unfinished, its connection is closed, never reused.
    if (exchange.pool != nullptr) exchange.pool->detach(exchange.transfer->handle());
    exchanges_.erase(it);
    settle();
}

void PageClient::closeKeptConnections() {
    if (current_) retire(*current_);
    settle();
}

// Every step before the answer: the agent, the caller's header lines completed
// with the defaults, the body, and the first hop.
void PageClient::startRepetition(Exchange& exchange) {
    FetchRequest& request = exchange.request;
    exchange.address = readAddress(exchange.url);
    Text headers = request.extraHeaders.value_or(Text());
    const Text agent = singleLine(agentFor(headers));
    completeExtraHeaders(headers, exchange.url, request.cookieText.value_or(Text()));

    auto transfer =
        std::make_unique<Transfer>(request.limits, request.caFile, exchange.deadline, clock_);
    if (!transfer->open({.address = exchange.address,
                         .origin = readAddress(request.url),
                         .agent = agent,
                         .headerLines = requestHeaderLines(headers),
                         .method = request.method,
                         .ownCookies = request.cookieText.has_value(),
                         .proxy = request.proxy.value_or(Text()),
                         .noRedirect = request.noRedirect})) {
        // libcurl could not take it: neither the request nor the result has
        // changed, and the body stays empty.
        exchange.result.outcome = Outcome::kCannotConnect;
        exchange.result.status = 0;
        finish(exchange);
        return;
    }
    if (request.extraHeaders) *request.extraHeaders = std::move(headers);
    // Every method but GET carries postBytes, filled from postText when empty.
    if (request.method != Method::kGet && request.postBytes.empty())
        request.postBytes = request.postText;
    exchange.transfer = std::move(transfer);
    if (!exchange.transfer->begin(exchange.request.postBytes)) {
        // Nothing that can be connected to: nothing goes out.
        repetitionEnded(exchange);
        return;
    }
    attachHop(exchange);
}

void PageClient::attachHop(Exchange& exchange) {
    ConnectionPool* pool = currentPool();
    CURL* easy = exchange.transfer->handle();
    if (pool == nullptr || !pool->attach(easy)) {
        hopEnded(exchange, CURLE_FAILED_INIT);
        return;
    }
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &exchange);
    exchange.pool = pool;
    exchange.transfer->started();
}

void PageClient::hopEnded(Exchange& exchange, int curlResult) {
    if (exchange.transfer->hopEnded(static_cast<CURLcode>(curlResult))) {
        attachHop(exchange);
    } else {
        repetitionEnded(exchange);
    }
}

// The raw header block, its Location and Set-Cookie lines, and whether the
// answer is asked for again elsewhere; else the body.
void PageClient::repetitionEnded(Exchange& exchange) {
    FetchRequest& request = exchange.request;
    FetchResult& result = exchange.result;
    Response response = exchange.transfer->takeResponse();
    exchange.transfer.reset();

    result.rawHeaders = rawHeadersText(response.headerBlock);
    scanHeaderLines(result.rawHeaders, request.location, result.returnedCookies);
    // A caller that keeps its own cookies gets the response's merged into
    // them, but only those of the place it addressed: another site's cookies
    // never stand in for its own.
    if (request.cookieText) {
        if (response.elsewhere) {
            result.returnedCookies = removeSpaces(result.returnedCookies);
        } else {
            mergeCookies(*request.cookieText, result.returnedCookies);
        }
    }
    if (request.location.empty()) request.location = result.rawHeaders;
    result.outcome = response.outcome;
    result.status = response.status;

    // Only a 301 the client was told not to follow is repeated (one it left
    // standing while following has already led nowhere), and not one that
    // came as the site stopped answering. A repetition that cannot be made
    // (its bound reached, no usable Location, from https to http) leads
    // nowhere: that answer is no page.
    if (request.noRedirect && exchange.address && isMoved301(result.rawHeaders) &&
        result.outcome != Outcome::kTimedOut) {
        std::optional<Text> next;
        if (exchange.repeat < request.limits.maxRepeats)
            next = repeatAddress(*exchange.address, result.rawHeaders);
        if (next) {
            exchange.url = std::move(*next);
            ++exchange.repeat;
            request.location.clear();
            startRepetition(exchange);
            return;
        }
        result.outcome = Outcome::kBadRedirect;
    }
    std::optional<Text> body = bodyText(std::move(response.body), response.firstZero,
                                        result.rawHeaders, response.contentType);
    // A text that could not be converted is no page, not an empty one.
    if (!body) result.outcome = Outcome::kUnreadableText;
    result.body = std::move(body).value_or(Text());
    finish(exchange);
}

void PageClient::finish(Exchange& exchange) {
    exchange.finished = true;
    // Never from inside libcurl: the caller may start or end requests, or
    // open a window, as its answer comes.
    loop_.post(lifetime_.guard([this, id = exchange.id] { deliver(id); }));
}

void PageClient::deliver(RequestId id) {
    const auto it = exchanges_.find(id);
    if (it == exchanges_.end()) return;  // cancelled meanwhile
    const std::unique_ptr<Exchange> exchange = std::move(it->second);
    exchanges_.erase(it);
    if (exchange->done) exchange->done(std::move(exchange->result), std::move(exchange->request));
}

ConnectionPool* PageClient::poolOwning(int socket) const {
    if (current_ && current_->owns(socket)) return current_.get();
    for (const auto& pool : retired_)
        if (pool->owns(socket)) return pool.get();
    return nullptr;
}

void PageClient::onSocket(int socket, unsigned events) {
    ConnectionPool* pool = poolOwning(socket);
    if (pool == nullptr) return;
    int flags = 0;
    if (events & EventLoop::kReadable) flags |= CURL_CSELECT_IN;
    if (events & EventLoop::kWritable) flags |= CURL_CSELECT_OUT;
    int running = 0;
    curl_multi_socket_action(pool->multi(), socket, flags, &running);
    readMessages(*pool);
    checkLimits();
    settle();
}

void PageClient::onTimer() {
    const auto at = std::chrono::steady_clock::now();
    // readMessages() may retire a pool or make one: walk the ones there are now.
    std::vector<ConnectionPool*> due;
    if (current_ && current_->due() && *current_->due() <= at) due.push_back(current_.get());
    for (const auto& pool : retired_)
        if (pool->due() && *pool->due() <= at) due.push_back(pool.get());
    for (ConnectionPool* pool : due) {
        pool->clearDue();
        int running = 0;
        curl_multi_socket_action(pool->multi(), CURL_SOCKET_TIMEOUT, 0, &running);
        readMessages(*pool);
    }
    checkLimits();
    settle();
}

void PageClient::readMessages(ConnectionPool& pool) {
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(pool.multi(), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        Exchange* exchange = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &exchange);
        // The connection it leaves in the cache, if it left one; asked before
        // the handle comes off, after which libcurl no longer says.
        curl_socket_t kept = CURL_SOCKET_BAD;
        curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &kept);
        pool.detach(easy);
        // Anything on it already is more than its answer held.
        if (kept != CURL_SOCKET_BAD && ConnectionPool::hasWaitingInput(kept)) retire(pool);
        if (exchange == nullptr) continue;
        exchange->pool = nullptr;
        hopEnded(*exchange, result);
    }
}

void PageClient::checkLimits() {
    std::vector<Exchange*> overdue;
    for (const auto& [id, exchange] : exchanges_)
        if (exchange->pool != nullptr &&
            exchange->transfer->overdue(exchange->pool->socketOf(exchange->transfer->handle())))
            overdue.push_back(exchange.get());
    for (Exchange* exchange : overdue) {
        exchange->pool->detach(exchange->transfer->handle());
        exchange->pool = nullptr;
        exchange->transfer->timedOut();
        repetitionEnded(*exchange);
    }
}

ConnectionPool* PageClient::currentPool() {
    if (current_ && current_->hasDirtyIdleConnection()) retire(*current_);
    if (!current_) {
        current_ = std::make_unique<ConnectionPool>(loop_);
        if (!current_->usable()) current_.reset();
    }
    return current_.get();
}

void PageClient::retire(ConnectionPool& pool) {
    if (current_.get() != &pool) return;  // retired already
    // Its transfers run on; new ones go to a fresh pool, made when one is needed.
    retired_.push_back(std::move(current_));
}

void PageClient::settle() {
    // Cleaning a retired pool up closes the connections it kept.
    std::erase_if(retired_, [](const auto& pool) { return pool->attached() == 0; });

    using Steady = std::chrono::steady_clock;
    std::optional<Steady::time_point> next;
    const auto sooner = [&next](Steady::time_point at) {
        if (!next || at < *next) next = at;
    };
    if (current_ && current_->due()) sooner(*current_->due());
    for (const auto& pool : retired_)
        if (pool->due()) sooner(*pool->due());
    const bool running = std::any_of(exchanges_.begin(), exchanges_.end(), [](const auto& entry) {
        return entry.second->pool != nullptr;
    });
    const Steady::time_point at = Steady::now();
    if (running) sooner(at + kLimitLook);
    if (!next) {
        loop_.setTimer(std::nullopt);
        return;
    }
    loop_.setTimer(std::max(std::chrono::ceil<std::chrono::milliseconds>(*next - at),
                            std::chrono::milliseconds{0}));
}

}  // namespace varnel::web
