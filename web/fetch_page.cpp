#include "web/fetch_page.h"

#include <utility>

#include "text/codepage.h"
#include "web/address.h"
#include "web/cookies.h"
#include "web/fetch_settings.h"
#include "web/fetch_steps.h"
#include "web/transfer.h"

namespace varnel::web {
namespace {

// One exchange with `url`, read once as `address`, and the scanning of its
// answer: every step before the 301 test. Nothing when libcurl could not take
// the request; neither the request nor `result` has changed then.
std::optional<Response> exchangeOnce(const Text& url, const std::optional<Address>& address,
                                     FetchRequest& request, const FetchLimits& limits,
                                     const RequestScope& scope, FetchResult& result) {
    // The agent, and the caller's header lines completed with the defaults.
    Text headers = request.extraHeaders.value_or(Text());
    const Text agent = singleLine(agentFor(headers));
    completeExtraHeaders(headers, url, request.cookieText.value_or(Text()));

    Transfer transfer(limits, scope);
    if (!transfer.open({.address = address,
                        .agent = agent,
                        .headerLines = requestHeaderLines(headers),
                        .method = request.method,
                        .ownCookies = request.cookieText.has_value(),
                        .proxy = request.proxy.value_or(Text()),
                        .noRedirect = request.noRedirect}))
        return std::nullopt;
    if (request.extraHeaders) *request.extraHeaders = std::move(headers);

    // Send: every method but GET carries postBytes, filled from postText when empty.
    if (request.method != Method::kGet && request.postBytes.empty())
        request.postBytes = request.postText;
    Response response = transfer.perform(request.postBytes);

    // The raw header block, then its Location and Set-Cookie lines.
    result.rawHeaders = rawHeadersText(response.headerBlock);
    scanHeaderLines(result.rawHeaders, request.location, result.returnedCookies);
    // A caller that keeps its own cookies gets the response's merged into them.
    if (request.cookieText) mergeCookies(*request.cookieText, result.returnedCookies);
    if (request.location.empty()) request.location = result.rawHeaders;
    return response;
}

// The body ends at its first zero byte either way, and a zero byte stays a
// zero byte through the conversion, so only the bytes before it are converted.
Text finishBody(Bytes&& body, std::size_t firstZero, const Text& rawHeaders,
                const Text& contentTypeLines) {
    const bool utf8 = bodyIsUtf8(body, rawHeaders, contentTypeLines);
    if (firstZero < body.size()) body.resize(firstZero);
    if (utf8) return utf8ToGbk(body);
    return std::move(body);
}

}  // namespace

Text decodeBody(const Bytes& body, const Text& rawHeaders) {
    return decodeBody(Bytes(body), rawHeaders);
}

Text decodeBody(Bytes&& body, const Text& rawHeaders) {
    const std::size_t firstZero = body.find('\0');
    return finishBody(std::move(body), firstZero, rawHeaders, rawHeaders);
}

// The exchange, repeated at the new address after a "301 Moved" answer.
FetchResult fetchPage(FetchRequest& request) {
    const FetchLimits limits = fetchLimits();
    const FetchTime start = limits.clock ? limits.clock() : std::chrono::steady_clock::now();
    const RequestScope scope{.deadline = start + limits.totalTimeout, .onWait = &request.onWait};
    FetchResult result;
    Text url = request.url;
    for (int repeat = 0;; ++repeat) {
        const std::optional<Address> address = readAddress(url);
        std::optional<Response> response =
            exchangeOnce(url, address, request, limits, scope, result);
        if (!response) {
            result.outcome = Outcome::kCannotConnect;
            result.status = 0;
            return result;  // the body stays empty
        }
        result.outcome = response->outcome;
        result.status = response->status;
        // A cancelled request is no page at all.
        if (result.outcome == Outcome::kCancelled) return result;
        // Only a 301 the client was told not to follow is repeated (one it
        // left standing while following has already led nowhere), and not
        // one that came as the site stopped answering. A repetition that
        // cannot be made (its bound reached, no usable Location, from https
        // to http) leads nowhere: that answer is no page.
        if (request.noRedirect && address && isMoved301(result.rawHeaders) &&
            result.outcome != Outcome::kTimedOut) {
            std::optional<Text> next;
            if (repeat < limits.maxRepeats) next = repeatAddress(*address, result.rawHeaders);
            if (next) {
                url = std::move(*next);
                request.location.clear();
                continue;
            }
            result.outcome = Outcome::kBadRedirect;
        }
        result.body = finishBody(std::move(response->body), response->firstZero, result.rawHeaders,
                                 response->contentType);
        return result;
    }
}

FetchResult fetchPage(FetchRequest&& request) { return fetchPage(request); }

Text fetchPage(const Text& url) { return fetchPage(FetchRequest{.url = url}).body; }

}  // namespace varnel::web
