#include "web/fetch_page.h"

#include <optional>
#include <utility>

#include "web/body_text.h"
#include "web/curl_handles.h"
#include "web/page_client.h"
#include "web/poll_loop.h"

namespace varnel::web {
namespace {

// The thread's synchronous requests: a client on a poll() loop of its own,
// which keeps the connections for the thread's next request.
struct ThreadClient {
    PollLoop loop;
    PageClient client{loop};

    static ThreadClient& get() {
        thread_local ThreadClient own;
        return own;
    }
};

}  // namespace

std::optional<Text> decodeBody(const Bytes& body, const Text& rawHeaders) {
    return decodeBody(Bytes(body), rawHeaders);
}

std::optional<Text> decodeBody(Bytes&& body, const Text& rawHeaders) {
    const std::size_t firstZero = body.find('\0');
    return bodyText(std::move(body), firstZero, rawHeaders, rawHeaders);
}

FetchResult fetchPage(FetchRequest& request) {
    ThreadClient& own = ThreadClient::get();
    std::optional<FetchResult> result;
    own.client.start(request, [&](FetchResult answer, FetchRequest after) {
        request = std::move(after);
        result = std::move(answer);
    });
    own.loop.runUntil([&result] { return result.has_value(); });
    if (!result) return {.outcome = Outcome::kCannotConnect};  // the loop had nothing to wait for
    return std::move(*result);
}

FetchResult fetchPage(FetchRequest&& request) { return fetchPage(request); }

Text fetchPage(const Text& url) { return fetchPage(FetchRequest{.url = url}).body; }

void clearCookieStore() { CookieStore::instance().clear(); }

void closeKeptConnections() { ThreadClient::get().client.closeKeptConnections(); }

}  // namespace varnel::web
