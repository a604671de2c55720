// The time an exchange may take, on a clock the test moves: 30 s without a
// byte, in the answer or before the request is out, a slow transfer, and the
// total bound.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/loopback_server.h"
#include "tests/web/fetch_fixture.h"
#include "tests/web/loop_support.h"
#include "web/fetch_page.h"
#include "web/page_client.h"
#include "web/poll_loop.h"

namespace varnel::web {
namespace {

using namespace std::chrono_literals;
using test::caseName;
using test::FetchPageTest;
using test::head;
using test::kBlanks;
using test::RecordedRequest;
using test::Reply;

// An answer that comes at a pace on the test's clock: the head, then each step
// sends its bytes and lets its time pass; the rest follows when the exchange
// is still there.
struct PaceCase {
    const char* name;
    std::string head;  // "" sends no answer at all
    std::vector<std::pair<std::string, std::chrono::milliseconds>> steps;
    std::string rest;
    Outcome outcome;
    std::string body;
};

void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }

class PaceTest : public FetchPageTest, public testing::WithParamInterface<PaceCase> {};

// The client runs on the test's loop with the program's own limits, measured
// on a clock that moves only when the test moves it. The server sends each
// step when told; the test turns the loop until the client has looked at the
// network since (so it has taken the bytes), moves the clock, and turns it
// until the client has looked at its limits again.
TEST_P(PaceTest, SlowTransfersAndTheTotalBound) {
    const PaceCase& c = GetParam();
    const test::TestClock clock;
    PollLoop loop;
    PageClient client(loop, clock.source());
    auto told = std::make_shared<test::Gate>();
    auto sent = std::make_shared<test::Gate>();
    server.setHandler([c, told, sent](const RecordedRequest&, Reply& reply) {
        reply.send(c.head);
        for (std::size_t step = 0; step < c.steps.size(); ++step) {
            told->await(static_cast<int>(step));
            reply.send(c.steps[step].first);
            sent->raise(static_cast<int>(step) + 1);
        }
        told->await(static_cast<int>(c.steps.size()));
        reply.send(c.rest);
    });
    std::optional<FetchResult> result;
    client.start({.url = url("/")},
                 [&](const FetchResult& answer, const FetchRequest&) { result = answer; });
    const auto looks = [&](int count) {
        const int from = clock.reads();
        loop.runUntil([&] { return result || clock.reads() >= from + count; });
    };
    for (std::size_t step = 0; step < c.steps.size(); ++step) {
        loop.runUntil([&] { return result || sent->value() > static_cast<int>(step); });
        looks(2);
        clock.advance(c.steps[step].second);
        looks(1);
        told->raise(static_cast<int>(step) + 1);
    }
    loop.runUntil([&] { return result.has_value(); });
    told->open();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, c.outcome);
    EXPECT_EQ(result->body, c.body);
    EXPECT_EQ(result->status, c.head.empty() ? 0 : 200);
    if (c.head.empty()) {
        EXPECT_EQ(result->rawHeaders, kBlanks);
    }
    // The request went out: the silence or the pace is the server's.
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().requestLine, "GET / HTTP/1.1");
}

// A little over 1 KB: enough for the slow-transfer rule when it comes within 30 s.
constexpr std::size_t kChunk = 1100;
const std::string kKilobyte(kChunk, 'k');

INSTANTIATE_TEST_SUITE_P(
    Pace, PaceTest,
    testing::Values(PaceCase{"SilenceAsLongAsTheWindowIsBorne",
                             head(11),
                             {{"partial", 30s}},
                             "rest",
                             Outcome::kOk,
                             "partialrest"},
                    PaceCase{"LongerSilenceEndsKeepingWhatCame",
                             head(11),
                             {{"partial", 30s + 1ms}},
                             "rest",
                             Outcome::kTimedOut,
                             "partial"},
                    PaceCase{"SilentServer", "", {{"", 30s + 1ms}}, "", Outcome::kTimedOut, ""},
                    // A byte every 5 s never goes 30 s without one, but brings under 1 KB.
                    PaceCase{"TrickleEnds", head(100),
                             std::vector(7, std::pair{std::string("a"), 5000ms}), "",
                             Outcome::kTimedOut, "aaaaaaa"},
                    PaceCase{"KilobyteEvery29sGoesOn", head(4 * kChunk + 4),
                             std::vector(4, std::pair{kKilobyte, 29000ms}), "done", Outcome::kOk,
                             std::string(4 * kChunk, 'k') + "done"},
                    // libcurl hands a header line over only whole: a 3 KB one at 100
                    // bytes a second, whole only after 31 s, counts as it comes.
                    PaceCase{"TrickledHeaderLineIsRead", "HTTP/1.1 200 OK\r\nX-Long: ",
                             std::vector(31, std::pair{std::string(100, 'a'), 1000ms}),
                             "\r\nContent-Length: 4\r\n\r\npage", Outcome::kOk, "page"},
                    // Steady enough, but the page request has lasted 2 minutes in all.
                    PaceCase{"TotalBound", head(10 * kChunk),
                             std::vector(5, std::pair{kKilobyte, 25000ms}), "", Outcome::kTimedOut,
                             std::string(5 * kChunk, 'k')}),
    caseName<PaceCase>);

// A listening socket on 127.0.0.1 that never accepts: connections complete
// in the kernel and then hear nothing. Full, it takes no more: a further
// connection never completes.
class DeafListener {
public:
    explicit DeafListener(bool full) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, full ? 0 : 16) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no listener");
        port_ = ntohs(address.sin_port);
        // A queue of length 0 holds one connection: this one fills it.
        if (full) {
            filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (connect(filler_, reinterpret_cast<sockaddr*>(&address), length) != 0)
                throw std::runtime_error("no filler");
        }
    }
    ~DeafListener() {
        if (filler_ >= 0) close(filler_);
        close(listener_);
    }
    DeafListener(const DeafListener&) = delete;
    DeafListener& operator=(const DeafListener&) = delete;
    int port() const { return port_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
};

struct ConnectPhaseCase {
    const char* name;
    const char* scheme;
    bool full;
};

void PrintTo(const ConnectPhaseCase& c, std::ostream* os) { *os << c.name; }

class ConnectPhaseTest : public testing::TestWithParam<ConnectPhaseCase> {};

// The 30 s rule holds before the request is out too: on the request's own
// clock, 30 s without a byte are borne, a millisecond more is not. The test
// turns the loop and counts the client's looks at its limits.
TEST_P(ConnectPhaseTest, EndsByTheSlowTransferRule) {
    const ConnectPhaseCase& c = GetParam();
    const DeafListener deaf(c.full);
    const test::TestClock clock;
    PollLoop loop;
    PageClient client(loop, clock.source());
    std::optional<FetchResult> result;
    client.start(
        {.url = std::string(c.scheme) + "://127.0.0.1:" + std::to_string(deaf.port()) + "/"},
        [&](const FetchResult& answer, const FetchRequest&) { result = answer; });
    const auto looks = [&](int count) {
        const int from = clock.reads();
        loop.runUntil([&] { return result || clock.reads() >= from + count; });
    };
    looks(20);
    clock.advance(30s);
    looks(20);
    EXPECT_FALSE(result) << "30 s without a byte are borne";
    clock.advance(1ms);
    looks(3);  // the next look ends it, and its end comes on a later turn
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, Outcome::kCannotConnect);
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(result->rawHeaders, kBlanks);
}

INSTANTIATE_TEST_SUITE_P(Listeners, ConnectPhaseTest,
                         testing::Values(ConnectPhaseCase{"ConnectionNeverCompletes", "http", true},
                                         ConnectPhaseCase{"TlsHelloNeverAnswered", "https", false}),
                         caseName<ConnectPhaseCase>);

}  // namespace
}  // namespace varnel::web
