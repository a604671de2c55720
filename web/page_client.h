// Page requests that do not wait: each is started, runs on the caller's event
// loop, and reports its end once, on a later turn of that loop. Connections
// and host names are kept for the next request; the cookie store is the
// process's.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "web/event_loop.h"
#include "web/fetch_page.h"
#include "web/pace_watch.h"

namespace varnel::web {

class ConnectionPool;
struct Exchange;

class PageClient {
public:
    using RequestId = std::uint64_t;
    // The result, and the request as the exchange left its in/out fields.
    using Done = std::function<void(FetchResult result, FetchRequest request)>;

    // The loop drives every request of this client and must outlive it.
    explicit PageClient(EventLoop& loop, FetchClock clock = {});
    // Ends every request under way without a word, and closes the connections.
    ~PageClient();
    PageClient(const PageClient&) = delete;
    PageClient& operator=(const PageClient&) = delete;

    // Starts the request. `done` runs exactly once, on a later turn of the
    // loop, unless the request is cancelled before.
    RequestId start(FetchRequest request, Done done);
    // Ends the request at once; its `done` never runs. An id that has
    // ended already is let be.
    void cancel(RequestId id);
    // Whether the request has yet to report its end.
    bool pending(RequestId id) const { return exchanges_.contains(id); }

    // Closes the connections kept for the next requests; a request under way
    // keeps its own until it ends.
    void closeKeptConnections();

private:
    void onSocket(int socket, unsigned events);
    void onTimer();
    // The steps of one exchange.
    void startRepetition(Exchange& exchange);
    void attachHop(Exchange& exchange);
    void hopEnded(Exchange& exchange, int curlResult);
    void repetitionEnded(Exchange& exchange);
    void finish(Exchange& exchange);
    void deliver(RequestId id);
    // After libcurl has acted on a pool: the transfers it finished.
    void readMessages(ConnectionPool& pool);
    // The total bound and the slow-transfer rule of every transfer attached.
    void checkLimits();
    // The pool new transfers go to: a fresh one when the last kept a dirty connection.
    ConnectionPool* currentPool();
    void retire(ConnectionPool& pool);
    ConnectionPool* poolOwning(int socket) const;
    // Cleans up the retired pools that nothing runs on any more, then sets the timer.
    void settle();
    FetchTime now() const;

    EventLoop& loop_;
    FetchClock clock_;
    std::map<RequestId, std::unique_ptr<Exchange>> exchanges_;
    RequestId lastId_ = 0;
    // Where new transfers go; made when one is needed.
    std::unique_ptr<ConnectionPool> current_;
    // Pools that take no new transfer; each is cleaned up once its last is off.
    std::vector<std::unique_ptr<ConnectionPool>> retired_;
    // Tasks posted to the loop run only while this lives.
    Lifetime lifetime_;
};

}  // namespace varnel::web
