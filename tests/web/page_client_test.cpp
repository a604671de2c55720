// Page requests on a loop the test turns itself: a request never calls back
// from inside start(), ends exactly once, can be cancelled at once, runs
// beside others, and a client that goes away takes its requests with it
// without a word.
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/loopback_server.h"
#include "tests/web/loop_support.h"
#include "web/fetch_page.h"
#include "web/page_client.h"
#include "web/poll_loop.h"

namespace varnel::web {
namespace {

using test::Gate;
using test::httpResponse;
using test::LoopbackServer;
using test::RecordedRequest;
using test::Reply;

using test::caseName;

// The tests' loop: a poll loop that knows when it is inside a call into the
// client (a socket's or the timer's turn). With late timers it lets only
// zero-delay timers through, as a busy loop may run its timers late, so a
// request goes on only by what its sockets report.
class TestLoop final : public EventLoop {
public:
    explicit TestLoop(bool lateTimers = false) : lateTimers_(lateTimers) {}

    void setHandlers(Handlers handlers) override {
        poll_.setHandlers(
            {.socketReady =
                 [this, ready = std::move(handlers.socketReady)](int socket, unsigned events) {
                     ++inside_;
                     if (ready) ready(socket, events);
                     --inside_;
                 },
             .timerDue =
                 [this, due = std::move(handlers.timerDue)] {
                     ++inside_;
                     if (due) due();
                     --inside_;
                 }});
    }
    void watchSocket(int socket, unsigned events) override { poll_.watchSocket(socket, events); }
    void forgetSocket(int socket) override { poll_.forgetSocket(socket); }
    void setTimer(std::optional<std::chrono::milliseconds> delay) override {
        poll_.setTimer(lateTimers_ && delay && delay->count() > 0 ? std::nullopt : delay);
    }
    void post(std::function<void()> task) override { poll_.post(std::move(task)); }

    void runUntil(const std::function<bool()>& done) { poll_.runUntil(done); }
    bool insideTheClient() const { return inside_ > 0; }

private:
    PollLoop poll_;
    bool lateTimers_;
    int inside_ = 0;
};

// Turns the loop until nothing is left that could happen, or for `turns`
// turns: what is still to come after a request ended comes in that time.
void drain(TestLoop& loop, int turns = 1000) {
    int turned = 0;
    loop.runUntil([&] { return turned++ >= turns; });
}

// An address that names nothing that can be connected to: its request ends
// before anything goes out.
const Text kNowhere = "http://bad host/";

class PageClientTest : public testing::Test {
protected:
    void SetUp() override { clearCookieStore(); }
    void TearDown() override {
        for (Gate* gate : {&go, &answered, &closed}) gate->open();
        // Never from inside libcurl's work: the caller may start or end requests there.
        EXPECT_EQ(reportsInsideTheClient, 0);
    }

    Text url(std::string_view path) const { return server.base() + std::string(path); }
    // A Done that records the request's end under `name`.
    PageClient::Done record(std::string name) {
        return [this, name = std::move(name)](FetchResult result, const FetchRequest&) {
            if (loop.insideTheClient()) ++reportsInsideTheClient;
            ended.emplace_back(name, std::move(result));
        };
    }
    int endsOf(const std::string& name) const {
        int count = 0;
        for (const auto& [who, result] : ended) count += who == name;
        return count;
    }
    // A site that sends the head and a part of its answer, says so, and then
    // holds the connection until the client closes it.
    void stallAfterAPart(std::string head) {
        server.setHandler([this, head = std::move(head)](const RecordedRequest&, Reply& reply) {
            reply.send(head + "part");
            answered.raise(1);
            if (reply.awaitClose()) closed.raise(1);
        });
    }

    Gate go;        // the test lets the site answer
    Gate answered;  // the site has sent what it sends first
    Gate closed;    // the client closed the connection
    LoopbackServer server;
    TestLoop loop;
    std::unique_ptr<PageClient> client = std::make_unique<PageClient>(loop);
    std::vector<std::pair<std::string, FetchResult>> ended;  // in the order they ended
    int reportsInsideTheClient = 0;
};

struct EndCase {
    const char* name;
    bool answered;  // else nothing can be connected to: the request ends inside start()
    Outcome outcome;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class DoneTest : public PageClientTest, public testing::WithParamInterface<EndCase> {};

// However soon a request ends, the caller hears of it on a later turn of its
// loop (never inside start() or the client's own turn), once.
TEST_P(DoneTest, ComesOnALaterTurnExactlyOnce) {
    const EndCase& c = GetParam();
    server.script({httpResponse("HTTP/1.1 200 OK", {}, "page")});
    const PageClient::RequestId id =
        client->start({.url = c.answered ? url("/") : kNowhere}, record("page"));
    EXPECT_TRUE(ended.empty());
    EXPECT_TRUE(client->pending(id));
    loop.runUntil([&] { return !ended.empty(); });
    EXPECT_FALSE(client->pending(id));
    drain(loop);
    ASSERT_EQ(endsOf("page"), 1);
    EXPECT_EQ(ended[0].second.outcome, c.outcome);
    EXPECT_EQ(ended[0].second.body, c.answered ? "page" : "");
}

INSTANTIATE_TEST_SUITE_P(Ends, DoneTest,
                         testing::Values(EndCase{"Answered", true, Outcome::kOk},
                                         EndCase{"NothingToConnectTo", false,
                                                 Outcome::kCannotConnect}),
                         caseName<EndCase>);

// While the site stalls, the caller's loop goes on with the caller's own
// work; that work, however much of it there is, keeps none of the answer out.
TEST_F(PageClientTest, LoopTurnsForTheCallerWhileTheSiteStalls) {
    server.setHandler([this](const RecordedRequest&, Reply& reply) {
        go.await(20);
        reply.send(httpResponse("HTTP/1.1 200 OK", {}, "late"));
        answered.raise(1);
    });
    // A task of the caller's that posts itself again while the page is out.
    // It gives up after many turns, so that a loop that it starves ends.
    int turns = 0;
    int turnsAfterTheAnswer = 0;
    bool working = true;
    std::function<void()> work = [&] {
        go.raise(++turns);
        if (answered.value() > 0) ++turnsAfterTheAnswer;
        working = ended.empty() && turnsAfterTheAnswer < 10'000 && turns < 10'000'000;
        if (working) loop.post(work);
    };
    bool endedWhileWorking = false;
    client->start({.url = url("/")}, [&](FetchResult result, const FetchRequest&) {
        endedWhileWorking = working;
        ended.emplace_back("page", std::move(result));
    });
    loop.post(work);
    loop.runUntil([&] { return !ended.empty(); });
    ASSERT_EQ(endsOf("page"), 1);
    EXPECT_EQ(ended[0].second.body, "late");
    EXPECT_GE(turns, 20);
    // The answer was taken in and reported while the caller's work went on.
    EXPECT_TRUE(endedWhileWorking);
}

// Cancelled, a request ends at once: its connection closes inside cancel(),
// its Done never runs, and the "301 Moved" it was reading is never repeated.
TEST_F(PageClientTest, CancelEndsTheRequestAtOnce) {
    stallAfterAPart("HTTP/1.1 301 Moved Permanently\r\nLocation: " + server.base() +
                    "\r\nContent-Length: 100\r\n\r\n");
    const test::TestClock clock;
    client.reset();  // one client to a loop
    client = std::make_unique<PageClient>(loop, clock.source());
    const PageClient::RequestId id =
        client->start({.url = url("/p"), .noRedirect = true}, record("page"));
    loop.runUntil([&] { return answered.value() > 0; });
    // Two looks at the limits after the site sent: the client has read the head.
    const int reads = clock.reads();
    loop.runUntil([&] { return clock.reads() >= reads + 2; });
    client->cancel(id);
    EXPECT_FALSE(client->pending(id));
    EXPECT_TRUE(closed.await(1));  // with no further turn of the loop
    client->cancel(id);            // ended already: let be
    drain(loop);
    EXPECT_EQ(endsOf("page"), 0);
    EXPECT_EQ(server.requestCount(), 1U);
}

// Two requests at once on one client: one whose site stalls does not hold up
// the other, each ends once, and a Done may start a request of its own.
TEST_F(PageClientTest, TwoRequestsAtOnceEachEndOnce) {
    LoopbackServer quick;
    quick.script({httpResponse("HTTP/1.1 200 OK", {}, "quick")});
    server.setHandler([this](const RecordedRequest&, Reply& reply) {
        go.await(1);
        reply.send(httpResponse("HTTP/1.1 200 OK", {}, "stalled"));
    });
    client->start({.url = url("/")}, record("stalled"));
    client->start({.url = quick.base() + "/"}, [&](FetchResult result, const FetchRequest&) {
        ended.emplace_back("quick", std::move(result));
        go.raise(1);
        client->start({.url = quick.base() + "/again"}, record("again"));
    });
    loop.runUntil([&] { return ended.size() == 3; });
    drain(loop);
    ASSERT_EQ(ended.size(), 3U);
    EXPECT_EQ(ended[0].first, "quick");
    EXPECT_EQ(ended[0].second.body, "quick");
    for (const char* name : {"stalled", "again"}) EXPECT_EQ(endsOf(name), 1) << name;
    for (const auto& [name, result] : ended) EXPECT_EQ(result.outcome, Outcome::kOk) << name;
}

// A Done may cancel another request: one still under way, or one that has
// ended but not yet been reported. Neither is reported afterwards.
TEST_F(PageClientTest, DoneMayCancelAnotherRequest) {
    stallAfterAPart("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
    const PageClient::RequestId running = client->start({.url = url("/")}, record("running"));
    loop.runUntil([&] { return answered.value() > 0; });
    // Both end inside start(): their reports wait on the loop in this order.
    PageClient::RequestId reported = 0;
    client->start({.url = kNowhere}, [&](FetchResult result, const FetchRequest&) {
        ended.emplace_back("first", std::move(result));
        client->cancel(running);
        client->cancel(reported);
    });
    reported = client->start({.url = kNowhere}, record("reported"));
    loop.runUntil([&] { return !ended.empty(); });
    EXPECT_TRUE(closed.await(1));
    drain(loop);
    EXPECT_EQ(endsOf("first"), 1);
    EXPECT_EQ(endsOf("running"), 0);
    EXPECT_EQ(endsOf("reported"), 0);
    EXPECT_FALSE(client->pending(running));
    EXPECT_FALSE(client->pending(reported));
}

// A client that goes away ends its requests without a word: the one under way
// closes its connection, and the one whose report waits on the loop is never
// reported.
TEST_F(PageClientTest, DestroyedClientCallsNothing) {
    stallAfterAPart("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
    client->start({.url = url("/")}, record("running"));
    loop.runUntil([&] { return answered.value() > 0; });
    client->start({.url = kNowhere}, record("reported"));
    client.reset();
    EXPECT_TRUE(closed.await(1));
    drain(loop);
    EXPECT_TRUE(ended.empty());
}

// This machine's own name when it reads as 127.0.0.1 alone, else "".
std::string ownNameOnLoopback() {
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0 || std::string(name.data()) == "localhost")
        return "";
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.data(), nullptr, &hints, &found) != 0) return "";
    bool loopback = found != nullptr;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next)
        loopback = loopback && entry->ai_family == AF_INET &&
                   reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr ==
                       htonl(INADDR_LOOPBACK);
    ::freeaddrinfo(found);
    return loopback ? std::string(name.data()) : "";
}

struct HostCase {
    const char* name;
    bool byName;  // the host goes by a name that is looked up, else by its address
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class LateTimerTest : public testing::TestWithParam<HostCase> {};

// Looking a name up ends with a socket event (the lookup's own socket): acted
// on, the request goes on at once. Waiting on the lookup with timers instead
// would leave that socket ready and unread, spinning the loop.
TEST_P(LateTimerTest, RequestGoesOnBySocketEvents) {
    const std::string host = GetParam().byName ? ownNameOnLoopback() : "127.0.0.1";
    if (host.empty()) GTEST_SKIP() << "this machine's name does not read as 127.0.0.1";
    LoopbackServer server;
    server.script({httpResponse("HTTP/1.1 200 OK", {}, "page")});
    TestLoop loop(true);
    std::optional<FetchResult> result;
    {
        PageClient client(loop);
        client.start({.url = "http://" + host + ":" + std::to_string(server.port()) + "/"},
                     [&](const FetchResult& answer, const FetchRequest&) { result = answer; });
        int turns = 0;
        loop.runUntil([&] { return result || ++turns > 10'000; });
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, Outcome::kOk);
    EXPECT_EQ(result->body, "page");
}

INSTANTIATE_TEST_SUITE_P(Hosts, LateTimerTest,
                         testing::Values(HostCase{"Address", false}, HostCase{"Name", true}),
                         caseName<HostCase>);

}  // namespace
}  // namespace varnel::web
