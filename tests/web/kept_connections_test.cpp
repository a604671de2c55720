// Connections the site keeps: several pages on one, one lost while idle or on
// reuse replaced without a word, one that held bytes nobody asked for not used
// again, and a POST whose connection died never sent twice.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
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

using test::caseName;
using test::FetchPageTest;
using test::keepAliveResponse;
using test::LoopbackServer;
using test::RecordedRequest;
using test::Reply;

TEST_F(FetchPageTest, KeptConnectionServesFiveRequestsUnchanged) {
    server.setKeepAlive(true);
    server.script({keepAliveResponse("HTTP/1.1 200 OK", {"Set-Cookie: a=1; path=/"}, "page")});
    for (int page = 1; page <= 5; ++page) {
        FetchRequest sent{.url = url("/click_top.php?1&page=" + std::to_string(page) + ".html")};
        if (page == 4) sent.cookieText = "own=1";  // its own cookies, the same connection
        EXPECT_EQ(fetchPage(sent).body, "page");
    }
    EXPECT_EQ(server.connectionCount(), 1);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5U);
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.headerCount("Connection"), 0);
        EXPECT_EQ(request.headerCount("Keep-Alive"), 0);
        EXPECT_EQ(request.headerLines.size(), request.headerCount("Cookie") == 0 ? 6U : 7U);
    }
    EXPECT_EQ(requests[3].header("Cookie"), "own=1");
    EXPECT_EQ(requests[4].header("Cookie"), "a=1");
}

struct LostConnectionCase {
    const char* name;
    bool closedWhileIdle;  // else it breaks when the second request arrives on it
};

void PrintTo(const LostConnectionCase& c, std::ostream* os) { *os << c.name; }

class LostConnectionTest : public FetchPageTest,
                           public testing::WithParamInterface<LostConnectionCase> {};

TEST_P(LostConnectionTest, IsReplacedWithoutAWord) {
    server.setKeepAlive(true);
    int seen = 0;
    server.setHandler([&seen, c = GetParam()](const RecordedRequest&, Reply& reply) {
        if (++seen == 2 && !c.closedWhileIdle) {
            reply.reset();
            return;
        }
        reply.send(keepAliveResponse("HTTP/1.1 200 OK", {}, "page " + std::to_string(seen)));
    });
    EXPECT_EQ(fetchPage(url("/1")), "page 1");
    if (GetParam().closedWhileIdle) server.closeIdleConnections();
    const FetchResult second = fetchPage(FetchRequest{.url = url("/2")});
    EXPECT_EQ(second.outcome, Outcome::kOk);
    EXPECT_EQ(second.body, GetParam().closedWhileIdle ? "page 2" : "page 3");
    EXPECT_EQ(server.connectionCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Connections, LostConnectionTest,
                         testing::Values(LostConnectionCase{"ClosedWhileIdle", true},
                                         LostConnectionCase{"BrokenOnReuse", false}),
                         caseName<LostConnectionCase>);

// What a site that keeps connections sends besides each answer.
struct StrayCase {
    const char* name;
    // The answer to a page, given the page's body.
    std::function<std::string(const std::string& body)> answer;
    // Bytes sent on the connection once the client has the answer ("" none).
    std::function<std::string(const std::string& body)> later;
};

void PrintTo(const StrayCase& c, std::ostream* os) { *os << c.name; }

// Answers each page as the case says, and sends its later bytes only once the
// client has read the answer (`taken` reached the page's number); `sent`
// counts the answers whose later bytes are out.
test::Handler strayAnswers(const StrayCase& c, const std::shared_ptr<test::Gate>& taken,
                           const std::shared_ptr<test::Gate>& sent) {
    return [&c, taken, sent](const RecordedRequest& request, Reply& reply) {
        const int page = sent->value() + 1;
        const std::string body = "page " + request.target;
        reply.send(c.answer(body));
        taken->await(page);
        reply.send(c.later(body));
        sent->raise(page);
    };
}

class StrayBytesTest : public FetchPageTest, public testing::WithParamInterface<StrayCase> {};

// Each page shows its own answer, whatever the connection held before it.
TEST_P(StrayBytesTest, NextPageGetsItsOwnAnswer) {
    const StrayCase& c = GetParam();
    server.setKeepAlive(true);
    auto taken = std::make_shared<test::Gate>();  // pages the client has had
    auto sent = std::make_shared<test::Gate>();   // answers whose later bytes are out
    server.setHandler(strayAnswers(c, taken, sent));
    for (int page = 1; page <= 3; ++page) {
        const std::string target = "/click_top.php?1&page=" + std::to_string(page) + ".html";
        const FetchResult result = fetchPage(FetchRequest{.url = url(target)});
        taken->raise(page);
        ASSERT_TRUE(sent->await(page));
        EXPECT_EQ(result.outcome, Outcome::kOk) << page;
        EXPECT_EQ(result.body, "page " + target) << page;
    }
    // A connection that held more than its answer is not used again.
    EXPECT_EQ(server.connectionCount(), 3);
}

std::string keptPage(const std::string& body) {
    return keepAliveResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=gbk"}, body);
}

const StrayCase kStrayCases[] = {
    {"StrayCopyOfTheAnswer", keptPage, keptPage},
    {"FooterPastTheLength", [](const std::string& body) { return keptPage(body) + "<footer>"; },
     [](const std::string&) { return std::string(); }},
    {"FooterAfterTheAnswer", keptPage,
     [](const std::string&) { return std::string("<p>footer</p>"); }}};

INSTANTIATE_TEST_SUITE_P(Sites, StrayBytesTest, testing::ValuesIn(kStrayCases),
                         caseName<StrayCase>);

class StrayBytesAtOnceTest : public FetchPageTest, public testing::WithParamInterface<StrayCase> {
protected:
    LoopbackServer second;  // where the other window's page comes from, slowly
};

// Both windows load at once on one client. While the second window's page is
// still coming, the connections of the first window's pages receive bytes
// nobody asked for: each of its pages still gets its own answer, and the page
// under way comes whole on the connection it started on.
TEST_P(StrayBytesAtOnceTest, EachPageGetsItsOwnAnswer) {
    const StrayCase& c = GetParam();
    server.setKeepAlive(true);
    second.setKeepAlive(true);
    auto taken = std::make_shared<test::Gate>();  // pages the client has had from `server`
    auto sent = std::make_shared<test::Gate>();   // answers whose later bytes are out
    server.setHandler(strayAnswers(c, taken, sent));
    const std::string slowPage = keepAliveResponse("HTTP/1.1 200 OK", {}, std::string(4000, 's'));
    auto rest = std::make_shared<test::Gate>();
    second.setHandler([&slowPage, rest](const RecordedRequest&, Reply& reply) {
        reply.send(slowPage.substr(0, 1000));
        rest->await(1);
        reply.send(slowPage.substr(1000));
    });

    PollLoop loop;
    PageClient client(loop);
    std::map<std::string, std::vector<FetchResult>> done;  // by target
    const auto load = [&](const Text& address, const std::string& target) {
        client.start({.url = address}, [&done, target](FetchResult result, const FetchRequest&) {
            done[target].push_back(std::move(result));
        });
    };
    load(second.base() + "/slow", "/slow");
    loop.runUntil([&] { return second.requestCount() == 1; });
    for (int page = 1; page <= 2; ++page) {
        const std::string target = "/" + std::to_string(page);
        load(url(target), target);
        loop.runUntil([&] { return done.contains(target); });
        taken->raise(page);
        loop.runUntil([&] { return sent->value() >= page; });
        EXPECT_FALSE(done.contains("/slow"));
    }
    rest->raise(1);
    loop.runUntil([&] { return done.contains("/slow"); });
    load(url("/3"), "/3");
    loop.runUntil([&] { return done.contains("/3"); });
    taken->open();
    rest->open();
    loop.runUntil([] { return false; });  // until nothing is left to happen

    for (const std::string target : {"/1", "/2", "/3"}) {
        ASSERT_EQ(done[target].size(), 1U) << target;
        EXPECT_EQ(done[target][0].outcome, Outcome::kOk) << target;
        EXPECT_EQ(done[target][0].body, "page " + target) << target;
    }
    ASSERT_EQ(done["/slow"].size(), 1U);
    EXPECT_EQ(done["/slow"][0].outcome, Outcome::kOk);
    EXPECT_EQ(done["/slow"][0].body, std::string(4000, 's'));
    // A connection that held more than its answer is not used again.
    EXPECT_EQ(server.connectionCount(), 3);
    EXPECT_EQ(second.connectionCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Sites, StrayBytesAtOnceTest, testing::ValuesIn(kStrayCases),
                         caseName<StrayCase>);

struct PostOnceCase {
    const char* name;
    bool reset;  // else the server closes in order
};

void PrintTo(const PostOnceCase& c, std::ostream* os) { *os << c.name; }

class PostOnceTest : public FetchPageTest, public testing::WithParamInterface<PostOnceCase> {};

// A POST is not idempotent: the site may have acted on it, so it never goes
// out a second time by itself; the caller hears that the connection was lost.
TEST_P(PostOnceTest, ConnectionLostAfterTheSiteReadItIsNotRetried) {
    server.setKeepAlive(true);
    server.setHandler([c = GetParam()](const RecordedRequest& request, Reply& reply) {
        if (request.method != "POST") {
            reply.send(keepAliveResponse("HTTP/1.1 200 OK", {}, "page"));
        } else if (c.reset) {
            reply.reset();
        } else {
            reply.hangUp();
        }
    });
    ASSERT_EQ(fetchPage(url("/warm")), "page");  // a connection kept for the next request
    const FetchResult result = fetchPage(
        {.url = url("/search.php?"), .method = Method::kPost, .postText = "type=&keywords=a"});
    EXPECT_EQ(result.outcome, Outcome::kConnectionLost);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.body, "");
    int posts = 0;
    for (const RecordedRequest& request : server.requests()) posts += request.method == "POST";
    EXPECT_EQ(posts, 1);
    // Later GETs go on as before.
    EXPECT_EQ(fetchPage(url("/after")), "page");
}

INSTANTIATE_TEST_SUITE_P(Endings, PostOnceTest,
                         testing::Values(PostOnceCase{"ResetAfterReading", true},
                                         PostOnceCase{"ClosedAfterReading", false}),
                         caseName<PostOnceCase>);

}  // namespace
}  // namespace varnel::web
