// Sloppy and hostile answers on the wire: bytes nobody asked for on a kept
// connection, redirects that lead nowhere, a connection that never gets
// going, caller secrets on a redirect to another host, a POST whose
// connection dies, an answer that is only an interim block; Locations as
// browsers read them, the caller's lines and cookie text on every hop, and a
// site that floods the cookie store.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_certificates.h"
#include "tests/web/loop_support.h"
#include "tests/web/site_marks.h"
#include "web/fetch_page.h"
#include "web/page_client.h"
#include "web/poll_loop.h"

namespace varnel::web {
namespace {

using namespace std::chrono_literals;
using test::filled;
using test::httpResponse;
using test::keepAliveResponse;
using test::LoopbackServer;
using test::RecordedRequest;
using test::Reply;
using test::WithOtherServer;

const Text kBlanks(5000, ' ');

using test::caseName;

class WireTest : public testing::Test {
protected:
    void SetUp() override { clearCookieStore(); }
    void TearDown() override { closeKeptConnections(); }
    Text url(std::string_view path) const { return server.base() + std::string(path); }

    LoopbackServer server;
};

// What a site that keeps connections sends besides each answer.
struct StrayCase {
    const char* name;
    // The answer to a page, given the page's body.
    std::function<std::string(const std::string& body)> answer;
    // Bytes sent on the connection once the client has the answer ("" none).
    std::function<std::string(const std::string& body)> later;
};

void PrintTo(const StrayCase& c, std::ostream* os) { *os << c.name; }

class StrayBytesTest : public WireTest, public testing::WithParamInterface<StrayCase> {};

// Each page shows its own answer, whatever the connection held before it.
TEST_P(StrayBytesTest, NextPageGetsItsOwnAnswer) {
    const StrayCase& c = GetParam();
    server.setKeepAlive(true);
    auto taken = std::make_shared<test::Gate>();  // pages the client has had
    auto sent = std::make_shared<test::Gate>();   // answers whose later bytes are out
    server.setHandler([&c, taken, sent](const RecordedRequest& request, Reply& reply) {
        const int page = sent->value() + 1;
        const std::string body = "page " + request.target;
        reply.send(c.answer(body));
        // The client has read its answer before anything more comes.
        taken->await(page);
        reply.send(c.later(body));
        sent->raise(page);
    });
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

class StrayBytesAtOnceTest : public WireTest, public testing::WithParamInterface<StrayCase> {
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
    server.setHandler([&c, taken, sent](const RecordedRequest& request, Reply& reply) {
        const int page = sent->value() + 1;
        const std::string body = "page " + request.target;
        reply.send(c.answer(body));
        taken->await(page);
        reply.send(c.later(body));
        sent->raise(page);
    });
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

struct NowhereCase {
    const char* name;
    std::vector<std::string> answers;  // scripted in turn; BASE and OTHER filled in
    bool noRedirect;
    std::size_t requests;  // that reach the server
    Outcome outcome;
    int status;
};

void PrintTo(const NowhereCase& c, std::ostream* os) { *os << c.name; }

class RedirectNowhereTest : public WireTest, public testing::WithParamInterface<NowhereCase> {};

TEST_P(RedirectNowhereTest, IsAFailureOfItsOwn) {
    const NowhereCase& c = GetParam();
    server.script(filled(c.answers, {{"BASE", server.base()}}));
    FetchRequest sent{.url = url("/p"),
                      .noRedirect = c.noRedirect,
                      .limits = {.maxRepeats = 2, .maxRedirects = 3}};
    const FetchResult result = fetchPage(sent);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(server.requestCount(), c.requests);
}

std::string moved(const char* statusLine, const char* location) {
    std::vector<std::string> lines;
    if (location != nullptr) lines.emplace_back(std::string("Location:") + location);
    return httpResponse(statusLine, lines, "moved");
}

INSTANTIATE_TEST_SUITE_P(
    Redirects, RedirectNowhereTest,
    testing::Values(
        // Followed by the client: the request's bound is 3.
        NowhereCase{"LoopReachesTheBound",
                    {moved("HTTP/1.1 302 Found", " /again")},
                    false,
                    4,
                    Outcome::kBadRedirect,
                    302},
        NowhereCase{"OtherScheme",
                    {moved("HTTP/1.1 302 Found", " ftp://127.0.0.1/x")},
                    false,
                    1,
                    Outcome::kBadRedirect,
                    302},
        NowhereCase{"NoLocation",
                    {moved("HTTP/1.1 302 Found", nullptr)},
                    false,
                    1,
                    Outcome::kBadRedirect,
                    302},
        NowhereCase{"EmptyLocation",
                    {moved("HTTP/1.1 307 Temporary Redirect", "")},
                    false,
                    1,
                    Outcome::kBadRedirect,
                    307},
        NowhereCase{"MovedWithoutLocation",
                    {moved("HTTP/1.1 301 Moved Permanently", nullptr)},
                    false,
                    1,
                    Outcome::kBadRedirect,
                    301},
        // Browsers follow neither of two Location lines that differ.
        NowhereCase{"TwoDifferentLocations",
                    {httpResponse("HTTP/1.1 302 Found", {"Location: /a", "Location: /b"}, "")},
                    false,
                    1,
                    Outcome::kBadRedirect,
                    302},
        NowhereCase{"PortZero",
                    {moved("HTTP/1.1 302 Found", " http://127.0.0.1:0/x")},
                    false,
                    1,
                    Outcome::kBadRedirect,
                    302},
        NowhereCase{"SecondHopWithoutLocation",
                    {moved("HTTP/1.1 303 See Other", " /next"), moved("HTTP/1.1 308 x", nullptr)},
                    false,
                    2,
                    Outcome::kBadRedirect,
                    308},
        // Repeated after "301 Moved" (the request's bound is 2 repetitions).
        NowhereCase{"RepetitionReachesTheBound",
                    {moved("HTTP/1.1 301 Moved Permanently", " BASE")},
                    true,
                    3,
                    Outcome::kBadRedirect,
                    301},
        NowhereCase{"RepetitionToOtherScheme",
                    {moved("HTTP/1.1 301 Moved Permanently", " ftp://127.0.0.1/")},
                    true,
                    1,
                    Outcome::kBadRedirect,
                    301},
        NowhereCase{"RepetitionWithTwoDifferentLocations",
                    {httpResponse("HTTP/1.1 301 Moved Permanently",
                                  {"Location: BASE/a", "Location: BASE/b"}, "")},
                    true,
                    1,
                    Outcome::kBadRedirect,
                    301},
        NowhereCase{"RepetitionWithoutLocation",
                    {moved("HTTP/1.1 301 Moved Permanently", nullptr)},
                    true,
                    1,
                    Outcome::kBadRedirect,
                    301},
        // Not to be followed: the answer stands.
        NowhereCase{"FoundNotFollowedIsTheAnswer",
                    {moved("HTTP/1.1 302 Found", " ftp://127.0.0.1/")},
                    true,
                    1,
                    Outcome::kOk,
                    302},
        // The same value twice is one place to go.
        NowhereCase{
            "SameLocationTwiceIsFollowed",
            {httpResponse("HTTP/1.1 302 Found", {"Location: /next", "Location:  /next "}, ""),
             httpResponse("HTTP/1.1 200 OK", {}, "final")},
            false,
            2,
            Outcome::kOk,
            200},
        // A followed redirect reads its Location lines as the raw header text does.
        NowhereCase{"BlankBeforeTheColonOfLocationIsFollowed",
                    {httpResponse("HTTP/1.1 302 Found", {"Location : /next"}, ""),
                     httpResponse("HTTP/1.1 200 OK", {}, "final")},
                    false,
                    2,
                    Outcome::kOk,
                    200},
        NowhereCase{"MultipleChoicesIsAnAnswer",
                    {moved("HTTP/1.1 300 Multiple Choices", nullptr)},
                    false,
                    1,
                    Outcome::kOk,
                    300}),
    caseName<NowhereCase>);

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

struct CrossHostCase {
    const char* name;
    const char* location;       // of the first answer; BASE and OTHER filled in
    const char* otherLocation;  // of the other server's answer, when it redirects
    bool finalOnOther;          // the last request goes to the other server
    int secretLines;            // Cookie and Authorization lines of the last request
};

void PrintTo(const CrossHostCase& c, std::ostream* os) { *os << c.name; }

using CrossHostTest = WithOtherServer<WireTest, CrossHostCase>;

// The caller's Cookie and Authorization lines go only where the request was
// addressed: scheme, host and port as at the first hop.
TEST_P(CrossHostTest, CallersSecretsStayWithTheFirstHost) {
    const CrossHostCase& c = GetParam();
    const test::SiteMarks marks = {{"BASE", server.base()}, {"OTHER", other.base()}};
    server.script(
        {httpResponse("HTTP/1.1 302 Found", {"Location: " + filled(c.location, marks)}, ""),
         httpResponse("HTTP/1.1 200 OK", {}, "final")});
    if (*c.otherLocation != '\0') {
        other.script({httpResponse("HTTP/1.1 302 Found",
                                   {"Location: " + filled(c.otherLocation, marks)}, "")});
    } else {
        other.script({httpResponse("HTTP/1.1 200 OK", {}, "final")});
    }
    FetchRequest sent{.url = url("/p"),
                      .cookieText = "own=1",
                      .extraHeaders = "Authorization: Basic dXNlcjpwdw=="};
    const FetchResult result = fetchPage(sent);
    EXPECT_EQ(result.body, "final");
    EXPECT_EQ(result.outcome, Outcome::kOk);
    const auto first = server.requests();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front().header("Cookie"), "own=1");
    EXPECT_EQ(first.front().header("Authorization"), "Basic dXNlcjpwdw==");
    const auto last = c.finalOnOther ? other.requests() : server.requests();
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back().headerCount("Cookie") + last.back().headerCount("Authorization"),
              c.secretLines);
    for (const RecordedRequest& request : other.requests()) {
        EXPECT_EQ(request.headerCount("Cookie"), 0);
        EXPECT_EQ(request.headerCount("Authorization"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hops, CrossHostTest,
    testing::Values(CrossHostCase{"SameHostAndPort", "/next", "", false, 2},
                    CrossHostCase{"OtherPort", "OTHER/next", "", true, 0},
                    // As libcurl does: what counts is the first host, not the last hop.
                    CrossHostCase{"BackToTheFirstHost", "OTHER/next", "BASE/back", false, 2}),
    caseName<CrossHostCase>);

struct PostOnceCase {
    const char* name;
    bool reset;  // else the server closes in order
};

void PrintTo(const PostOnceCase& c, std::ostream* os) { *os << c.name; }

class PostOnceTest : public WireTest, public testing::WithParamInterface<PostOnceCase> {};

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

struct InterimCase {
    const char* name;
    std::string answer;  // then the server closes
};

void PrintTo(const InterimCase& c, std::ostream* os) { *os << c.name; }

class InterimOnlyTest : public WireTest, public testing::WithParamInterface<InterimCase> {};

TEST_P(InterimOnlyTest, IsNoAnswer) {
    server.script({GetParam().answer});
    const FetchResult result = fetchPage(FetchRequest{.url = url("/")});
    EXPECT_EQ(result.outcome, Outcome::kConnectionLost);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.rawHeaders, kBlanks);
    EXPECT_EQ(result.body, "");
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, InterimOnlyTest,
    testing::Values(InterimCase{"Continue", "HTTP/1.1 100 Continue\r\n\r\n"},
                    InterimCase{"EarlyHints",
                                "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n"},
                    InterimCase{"TwoBlocks",
                                "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"}),
    caseName<InterimCase>);

struct LocationCase {
    const char* name;
    const char* page;      // the page that redirects
    const char* location;  // its Location value; PORT stands for the server's port
    const char* next;      // the request target the redirect leads to; "" for none
};

void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }

class LocationTest : public WireTest, public testing::WithParamInterface<LocationCase> {};

// A followed redirect goes where a browser goes from the same page.
TEST_P(LocationTest, LeadsWhereBrowsersGo) {
    const LocationCase& c = GetParam();
    std::string location = c.location;
    if (const std::size_t at = location.find("PORT"); at != std::string::npos)
        location.replace(at, 4, std::to_string(server.port()));
    server.script({httpResponse("HTTP/1.1 302 Found", {"Location: " + location}, "moved"),
                   httpResponse("HTTP/1.1 200 OK", {}, "final")});
    const FetchResult result = fetchPage(FetchRequest{.url = url(c.page)});
    const auto requests = server.requests();
    if (*c.next == '\0') {
        EXPECT_EQ(result.outcome, Outcome::kBadRedirect);
        EXPECT_EQ(requests.size(), 1U);
        return;
    }
    EXPECT_EQ(result.outcome, Outcome::kOk);
    EXPECT_EQ(result.body, "final");
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[1].requestLine, "GET " + std::string(c.next) + " HTTP/1.1");
}

// The URL Standard's own cases whose result stays on the base's host, from
// web-platform-tests, url/resources/urltestdata.json (commit 04f8022e), with
// the site's address in place of the base's: the page is the base's target,
// the value its input, the target its pathname and search. A header value
// holds no line break, so the first case keeps only the tab of its input.
INSTANTIATE_TEST_SUITE_P(
    UrlStandard, LocationTest,
    testing::Values(
        LocationCase{"TabInTheHost", "/foo/bar", "http://127.0.\t0.1:PORT", "/"},
        LocationCase{"SchemeThenAName", "/foo/bar", "http:foo.com", "/foo/foo.com"},
        LocationCase{"BlanksAroundAColonName", "/foo/bar", "\t   :foo.com   ", "/foo/:foo.com"},
        LocationCase{"BlanksAroundAName", "/foo/bar", " foo.com  ", "/foo/foo.com"},
        // The Standard reads these as the page itself; a blank Location is
        // taken as none, as before.
        LocationCase{"Empty", "/foo/bar", "", ""},
        LocationCase{"BlanksOnly", "/foo/bar", "  \t", ""},
        LocationCase{"ColonNameSlash", "/foo/bar", ":foo.com/", "/foo/:foo.com/"},
        LocationCase{"ColonNameBackslash", "/foo/bar", ":foo.com\\", "/foo/:foo.com/"},
        LocationCase{"Colon", "/foo/bar", ":", "/foo/:"},
        LocationCase{"ColonLetter", "/foo/bar", ":a", "/foo/:a"},
        LocationCase{"ColonSlash", "/foo/bar", ":/", "/foo/:/"},
        LocationCase{"ColonBackslash", "/foo/bar", ":\\", "/foo/:/"},
        LocationCase{"ColonHash", "/foo/bar", ":#", "/foo/:"},
        LocationCase{"Hash", "/foo/bar", "#", "/foo/bar"},
        LocationCase{"HashSlash", "/foo/bar", "#/", "/foo/bar"},
        LocationCase{"HashBackslash", "/foo/bar", "#\\", "/foo/bar"},
        LocationCase{"HashSemicolonQuestion", "/foo/bar", "#;?", "/foo/bar"},
        LocationCase{"Question", "/foo/bar", "?", "/foo/bar?"},
        LocationCase{"Slash", "/foo/bar", "/", "/"},
        LocationCase{"ColonPort", "/foo/bar", ":23", "/foo/:23"},
        LocationCase{"SlashColonPort", "/foo/bar", "/:23", "/:23"},
        LocationCase{"BackslashName", "/foo/bar", "\\x", "/x"},
        LocationCase{"TwoColons", "/foo/bar", "::", "/foo/::"},
        LocationCase{"TwoColonsPort", "/foo/bar", "::23", "/foo/::23"},
        LocationCase{"SchemeColonAt", "/foo/bar", "http::@c:29", "/foo/:@c:29"},
        LocationCase{"BracketsPort", "/foo/bar", "[61:24:74]:98", "/foo/[61:24:74]:98"},
        LocationCase{"SchemeBrackets", "/foo/bar", "http:[61:27]/:foo", "/foo/[61:27]/:foo"},
        LocationCase{"SchemeOneSlash", "/foo/bar", "http:/example.com/", "/example.com/"},
        LocationCase{"SchemeNoSlash", "/foo/bar", "http:example.com/", "/foo/example.com/"},
        LocationCase{"AbsolutePath", "/foo/bar", "/a/b/c", "/a/b/c"},
        LocationCase{"BlankInThePath", "/foo/bar", "/a/ /c", "/a/%20/c"},
        LocationCase{"EncodedSlash", "/foo/bar", "/a%2fc", "/a%2fc"},
        LocationCase{"EncodedSlashSegment", "/foo/bar", "/a/%2f/c", "/a/%2f/c"},
        LocationCase{"NonAsciiFragment", "/foo/bar", "#\xCE\xB2", "/foo/bar"},
        LocationCase{"Query", "/foo/bar", "?a=b&c=d", "/foo/bar?a=b&c=d"},
        LocationCase{"QueryAfterQuestion", "/foo/bar", "??a=b&c=d", "/foo/bar??a=b&c=d"},
        LocationCase{"SchemeAlone", "/foo/bar", "http:", "/foo/bar"},
        LocationCase{"RootFromAPage", "/test", "/", "/"},
        LocationCase{"FileAtTheRoot", "/test", "/test.txt", "/test.txt"},
        LocationCase{"Dot", "/test", ".", "/"}, LocationCase{"DotDot", "/test", "..", "/"},
        LocationCase{"Sibling", "/test", "test.txt", "/test.txt"},
        LocationCase{"DotSlashSibling", "/test", "./test.txt", "/test.txt"},
        LocationCase{"AboveTheRoot", "/test", "../test.txt", "/test.txt"},
        LocationCase{"AboveTheRootIntoAFolder", "/test", "../aaa/test.txt", "/aaa/test.txt"},
        LocationCase{"TwiceAboveTheRoot", "/test", "../../test.txt", "/test.txt"},
        LocationCase{"NonAsciiFolder", "/test", "\xE4\xB8\xAD/test.txt", "/%E4%B8%AD/test.txt"},
        LocationCase{"FragmentAfterAFragment", "/##link", "#link", "/"},
        // Not the Standard's: a code-page-936 name goes out byte for byte, and
        // a query keeps what the Standard leaves in it.
        LocationCase{"CodePage936Name", "/foo/bar", "/\xD6\xD0\xCE\xC4.html", "/%D6%D0%CE%C4.html"},
        LocationCase{"QueryKeepsItsOwnBytes", "/foo/bar", "/a{b}?c\\d{e}|f^'g",
                     "/a%7Bb%7D?c\\d{e}|f^%27g"}),
    caseName<LocationCase>);

struct CallerLinesCase {
    const char* name;
    bool viaProxy;  // asks http://site.example/p through the proxy; else the origin's /p
    bool noRedirect;
    // Answers in turn of the origin (or the proxy), the other http server and
    // the https one; BASE, OTHER and SECURE stand for their addresses.
    std::vector<std::string> first;
    std::vector<std::string> other;
    std::vector<std::string> secure;
    std::size_t requests;  // that reach the servers in all
};

void PrintTo(const CallerLinesCase& c, std::ostream* os) { *os << c.name; }

class CallerLinesTest : public WithOtherServer<WireTest, CallerLinesCase> {
protected:
    LoopbackServer secure{[](const RecordedRequest&, Reply&) {},
                          {.tls = test::TestCertificates::get().loopback}};
};

std::string redirect(const char* statusLine, const std::string& location) {
    return httpResponse(statusLine, {"Location: " + location}, "");
}

const std::string kFinal = httpResponse("HTTP/1.1 200 OK", {}, "final");

struct Ipv6Case {
    const char* name;
    const char* url;  // V4 and V6 stand for the addresses of the servers on 127.0.0.1 and ::1
    bool noRedirect;
    std::vector<std::string> v4;  // answers of the server on 127.0.0.1, in turn
    std::vector<std::string> v6;  // of the one on ::1
    std::size_t v6Requests;       // that reach ::1
    bool originIsV6;              // the caller addressed the server on ::1
};

void PrintTo(const Ipv6Case& c, std::ostream* os) { *os << c.name; }

class Ipv6Test : public WireTest, public testing::WithParamInterface<Ipv6Case> {
protected:
    void SetUp() override {
        WireTest::SetUp();
        if (!test::ipv6LoopbackAvailable()) GTEST_SKIP() << "::1 cannot be listened on here";
        v6 = std::make_unique<LoopbackServer>(
            test::Handler{}, test::LoopbackOptions{.loopback = test::Loopback::kIpv6});
    }
    std::unique_ptr<LoopbackServer> v6;
};

// An IPv6 literal is an address like any other: as the request's, as a
// Location, as a 301 repetition's. Its spellings are one origin, which the
// caller's lines go with; the Host line names it in brackets.
TEST_P(Ipv6Test, IsAnAddressLikeAnyOther) {
    const Ipv6Case& c = GetParam();
    const test::SiteMarks marks = {
        {"V4", server.base()}, {"V6", v6->base()}, {"PORT6", std::to_string(v6->port())}};
    server.script(filled(c.v4, marks));
    v6->script(filled(c.v6, marks));
    FetchRequest sent{.url = filled(c.url, marks),
                      .cookieText = "own=1",
                      .extraHeaders = "Authorization: Basic dXNlcjpwdw==",
                      .noRedirect = c.noRedirect};
    const FetchResult result = fetchPage(sent);
    EXPECT_EQ(result.outcome, Outcome::kOk);
    EXPECT_EQ(result.body, "final");
    const auto requests = v6->requests();
    EXPECT_EQ(requests.size(), c.v6Requests);
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.header("Host"), "[::1]:" + std::to_string(v6->port()));
        EXPECT_EQ(request.headerCount("Cookie"), c.originIsV6 ? 1 : 0) << request.requestLine;
        EXPECT_EQ(request.headerCount("Authorization"), c.originIsV6 ? 1 : 0)
            << request.requestLine;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, Ipv6Test,
    testing::Values(Ipv6Case{"RequestAddress", "V6/p", false, {}, {kFinal}, 1, true},
                    Ipv6Case{"SpellingsAreOneOrigin",
                             "http://[0:0:0:0:0:0:0:1]:PORT6/p",
                             false,
                             {},
                             {redirect("HTTP/1.1 302 Found", "http://[::1]:PORT6/next"), kFinal},
                             2,
                             true},
                    Ipv6Case{"Location",
                             "V4/p",
                             false,
                             {redirect("HTTP/1.1 302 Found", "V6/next")},
                             {kFinal},
                             1,
                             false},
                    Ipv6Case{"Repetition",
                             "V4/p",
                             true,
                             {redirect("HTTP/1.1 301 Moved Permanently", "V6/next")},
                             {kFinal},
                             1,
                             false}),
    caseName<Ipv6Case>);

// Every request carries exactly the caller's lines its destination may have:
// Cookie, Authorization and Host only to the origin the caller named,
// Proxy-Authorization only to the proxy.
TEST_P(CallerLinesTest, ReachOnlyTheirOwnDestination) {
    const CallerLinesCase& c = GetParam();
    const test::SiteMarks marks = {
        {"BASE", server.base()}, {"OTHER", other.base()}, {"SECURE", secure.base()}};
    server.script(filled(c.first, marks));
    other.script(filled(c.other, marks));
    if (!c.secure.empty()) secure.script(filled(c.secure, marks));
    FetchRequest sent{.url = c.viaProxy ? Text("http://site.example/p") : url("/p"),
                      .cookieText = "own=1",
                      .extraHeaders =
                          "Authorization: Basic dXNlcjpwdw==\r\nHost: site.example\r\n"
                          "Proxy-Authorization: Basic cHJveHk6cHc=",
                      .noRedirect = c.noRedirect,
                      .caFile = test::TestCertificates::get().caFile};
    if (c.viaProxy) sent.proxy = "127.0.0.1:" + std::to_string(server.port());
    const FetchResult result = fetchPage(sent);
    EXPECT_EQ(result.outcome, Outcome::kOk);
    EXPECT_EQ(result.body, "final");

    struct Destination {
        const char* name;
        const LoopbackServer& server;
        bool proxy;
    };
    std::size_t requests = 0;
    for (const Destination& to :
         {Destination{"first", server, c.viaProxy}, Destination{"other", other, false},
          Destination{"secure", secure, false}}) {
        for (const RecordedRequest& request : to.server.requests()) {
            ++requests;
            const bool origin = to.proxy ? request.target.starts_with("http://site.example/")
                                         : &to.server == &server;
            const std::string where = std::string(to.name) + " " + request.requestLine;
            EXPECT_EQ(request.headerCount("Cookie") > 0, origin) << where;
            EXPECT_EQ(request.headerCount("Authorization"), origin ? 1 : 0) << where;
            EXPECT_EQ(request.headerCount("Host"), 1) << where;
            EXPECT_EQ(request.header("Host") == "site.example", origin) << where;
            EXPECT_EQ(request.headerCount("Proxy-Authorization"), to.proxy ? 1 : 0) << where;
        }
    }
    EXPECT_EQ(requests, c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Hops, CallerLinesTest,
    testing::Values(
        CallerLinesCase{"FollowedToOtherPort",
                        false,
                        false,
                        {redirect("HTTP/1.1 302 Found", "OTHER/next")},
                        {kFinal},
                        {},
                        2},
        CallerLinesCase{"FollowedBackToTheOrigin",
                        false,
                        false,
                        {redirect("HTTP/1.1 302 Found", "OTHER/next"), kFinal},
                        {redirect("HTTP/1.1 302 Found", "BASE/back")},
                        {},
                        3},
        CallerLinesCase{"RepeatedToOtherPort",
                        false,
                        true,
                        {redirect("HTTP/1.1 301 Moved Permanently", "OTHER/next")},
                        {kFinal},
                        {},
                        2},
        CallerLinesCase{"RepeatedBackToTheOrigin",
                        false,
                        true,
                        {redirect("HTTP/1.1 301 Moved Permanently", "OTHER/next"), kFinal},
                        {redirect("HTTP/1.1 301 Moved Permanently", "BASE/back")},
                        {},
                        3},
        CallerLinesCase{"DirectToTheOrigin", false, false, {kFinal}, {}, {}, 1},
        CallerLinesCase{"ProxiedThenFollowedToHttps",
                        true,
                        false,
                        {redirect("HTTP/1.1 302 Found", "SECURE/x")},
                        {},
                        {kFinal},
                        2},
        CallerLinesCase{"ProxiedThenFollowedToOtherHost",
                        true,
                        false,
                        {redirect("HTTP/1.1 302 Found", "http://other.example/x"), kFinal},
                        {},
                        {},
                        2},
        CallerLinesCase{"ProxiedThenRepeatedOnHttps",
                        true,
                        true,
                        {redirect("HTTP/1.1 301 Moved Permanently", "SECURE/x")},
                        {},
                        {kFinal},
                        2}),
    caseName<CallerLinesCase>);

struct CookieTextCase {
    const char* name;
    bool noRedirect;
    std::vector<std::string> first;  // answers of the origin, in turn
    std::vector<std::string> other;  // of the other server
};

void PrintTo(const CookieTextCase& c, std::ostream* os) { *os << c.name; }

using CookieTextTest = WithOtherServer<WireTest, CookieTextCase>;

// Another site's Set-Cookie lines never enter the caller's cookie text: its
// session stays its own.
TEST_P(CookieTextTest, OnlyTheOriginsCookiesEnter) {
    const CookieTextCase& c = GetParam();
    const test::SiteMarks marks = {{"BASE", server.base()}, {"OTHER", other.base()}};
    server.script(filled(c.first, marks));
    other.script(filled(c.other, marks));
    FetchRequest sent{.url = url("/p"), .cookieText = "sid=good", .noRedirect = c.noRedirect};
    const FetchResult result = fetchPage(sent);
    EXPECT_EQ(result.body, "final");
    EXPECT_EQ(sent.cookieText, "sid=good");
    // The answer's own cookies are still told, without blanks as after a merge.
    EXPECT_EQ(result.returnedCookies, "sid=ATTACKER;theme=dark");
}

const std::string kAttackerPage =
    httpResponse("HTTP/1.1 200 OK",
                 {"Set-Cookie: sid=ATTACKER; path=/", "Set-Cookie: theme=dark; path=/"}, "final");

INSTANTIATE_TEST_SUITE_P(
    Hops, CookieTextTest,
    testing::Values(CookieTextCase{"FollowedToOtherPort",
                                   false,
                                   {redirect("HTTP/1.1 302 Found", "OTHER/next")},
                                   {kAttackerPage}},
                    CookieTextCase{"RepeatedToOtherPort",
                                   true,
                                   {redirect("HTTP/1.1 301 Moved Permanently", "OTHER/next")},
                                   {kAttackerPage}}),
    caseName<CookieTextCase>);

struct CookieFloodCase {
    const char* name;
    int hosts;         // h1.example, h2.example, ...
    int pagesPerHost;  // each host's pages come one after the other
    int cookiesPerPage;
    // Per host asked afterwards: the first and last number of the cookies it
    // still gets (c1, c2, ... numbered over all pages); first > last for none.
    std::vector<std::tuple<int, int, int>> kept;
};

void PrintTo(const CookieFloodCase& c, std::ostream* os) { *os << c.name; }

class CookieFloodTest : public WireTest, public testing::WithParamInterface<CookieFloodCase> {};

// The process's store keeps at most 50 cookies a host and 3,000 in all; the
// oldest go first. The hosts are names the test server answers for as a proxy.
TEST_P(CookieFloodTest, StoreKeepsItsBounds) {
    const CookieFloodCase& c = GetParam();
    std::vector<std::string> answers;
    answers.reserve(static_cast<std::size_t>(c.hosts * c.pagesPerHost) + 1);
    int number = 0;
    for (int host = 1; host <= c.hosts; ++host) {
        for (int page = 0; page < c.pagesPerHost; ++page) {
            std::vector<std::string> lines;
            lines.reserve(static_cast<std::size_t>(c.cookiesPerPage));
            for (int i = 0; i < c.cookiesPerPage; ++i)
                lines.push_back("Set-Cookie: c" + std::to_string(++number) + "=1; path=/");
            answers.push_back(httpResponse("HTTP/1.1 200 OK", lines, ""));
        }
    }
    answers.push_back(httpResponse("HTTP/1.1 200 OK", {}, ""));
    server.script(answers);
    const Text proxy = "127.0.0.1:" + std::to_string(server.port());
    const auto page = [&](int host, const char* path) {
        return fetchPage(
            {.url = "http://h" + std::to_string(host) + ".example" + path, .proxy = proxy});
    };
    for (int host = 1; host <= c.hosts; ++host)
        for (int i = 0; i < c.pagesPerHost; ++i) ASSERT_EQ(page(host, "/").outcome, Outcome::kOk);

    for (const auto& [host, first, last] : c.kept) {
        const std::size_t before = server.requestCount();
        page(host, "/probe");
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        std::set<std::string> sent;
        for (const Text& piece : split(requests.back().header("Cookie"), "; "))
            sent.insert(piece.substr(0, piece.find('=')));
        std::set<std::string> expected;
        for (int n = first; n <= last; ++n) expected.insert("c" + std::to_string(n));
        EXPECT_EQ(sent, expected) << "h" << host;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sites, CookieFloodTest,
    testing::Values(
        CookieFloodCase{"FiftyAHost", 1, 2, 30, {{1, 11, 60}}},
        CookieFloodCase{
            "ThreeThousandInAll", 61, 1, 50, {{1, 1, 0}, {2, 51, 100}, {61, 3001, 3050}}}),
    caseName<CookieFloodCase>);

}  // namespace
}  // namespace varnel::web
