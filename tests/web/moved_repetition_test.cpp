// A "301 Moved" answer to a request that follows no redirect: asked again at
// its Location line only, with the first request's lines; other answers
// stand, and an endless chain ends at its bound.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/web/fetch_fixture.h"
#include "tests/web/site_marks.h"
#include "web/fetch_page.h"

namespace varnel::web {
namespace {

using test::FetchPageTest;
using test::httpResponse;
using test::RecordedRequest;

TEST_F(FetchPageTest, Moved301IsRepeatedAtTheSamePathWhenNotFollowed) {
    server.script(
        {httpResponse("HTTP/1.1 301 Moved Permanently", {"Location: " + server.base()}, "first"),
         httpResponse("HTTP/1.1 200 OK", {}, "final")});
    const Text address = url("/p/q.html");
    FetchRequest sent{.url = address, .extraHeaders = Text(), .noRedirect = true};
    const FetchResult result = fetchPage(sent);
    EXPECT_EQ(result.body, "final");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[1].requestLine, "GET /p/q.html HTTP/1.1");
    // The repeated request carries the lines of the first: its Referer names the first address.
    EXPECT_EQ(requests[1].header("Referer"), address);
    EXPECT_EQ(requests[1].headerCount("Referer"), 1);
    EXPECT_EQ(result.rawHeaders, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n");
    EXPECT_EQ(sent.location, result.rawHeaders);  // no Location in the last answer: the raw block
}

struct RepeatCase {
    const char* name;
    bool headersSupplied;  // the caller keeps its own extra header text
    bool refersToFirst;    // the repetition's Referer names the first address
    int cookieLines;       // Cookie lines of the repetition
};

void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class RepeatHeadersTest : public FetchPageTest, public testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatHeadersTest, SuppliedHeadersGoOnAbsentOnesStartAgain) {
    const RepeatCase& c = GetParam();
    server.script({httpResponse("HTTP/1.1 301 Moved Permanently",
                                {"Location: " + url("/moved"), "Set-Cookie: b=2; path=/"}, "first"),
                   httpResponse("HTTP/1.1 200 OK", {}, "final")});
    const Text first = url("/p.html");
    FetchRequest sent{.url = first, .cookieText = "a=1", .noRedirect = true};
    if (c.headersSupplied) sent.extraHeaders = Text();
    const FetchResult result = fetchPage(sent);
    EXPECT_EQ(result.body, "final");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[1].requestLine, "GET /moved HTTP/1.1");
    EXPECT_EQ(requests[1].header("Referer"), c.refersToFirst ? first : url("/moved"));
    EXPECT_EQ(requests[1].headerCount("Cookie"), c.cookieLines);
    // The cookie text is supplied either way, so the repetition sends it merged.
    EXPECT_EQ(requests[1].headerLines.back(), "Cookie: b=2; a=1");
}

INSTANTIATE_TEST_SUITE_P(Requests, RepeatHeadersTest,
                         testing::Values(RepeatCase{"Supplied", true, true, 2},
                                         RepeatCase{"Absent", false, false, 1}));

class NotRepeatedTest : public FetchPageTest, public testing::WithParamInterface<const char*> {};

TEST_P(NotRepeatedTest, OtherStatusLinesReturnTheirBody) {
    server.script({httpResponse(GetParam(), {"Location: " + url("/elsewhere")}, "moved body")});
    FetchRequest sent{.url = url("/p"), .noRedirect = true};
    EXPECT_EQ(fetchPage(sent).body, "moved body");
    EXPECT_EQ(server.requestCount(), 1U);
    EXPECT_EQ(sent.location, url("/elsewhere"));
}

INSTANTIATE_TEST_SUITE_P(StatusLines, NotRepeatedTest,
                         testing::Values("HTTP/1.1 302 Found", "HTTP/1.0 301 Moved Permanently",
                                         "HTTP/1.1 301 Permanently Moved",
                                         "HTTP/1.1 404 Not Found"));

TEST_F(FetchPageTest, EndlessMovedChainIsCutAtTheBound) {
    server.script(
        {httpResponse("HTTP/1.1 301 Moved Permanently", {"Location: " + server.base()}, "loop")});
    FetchRequest sent{.url = url("/p"), .noRedirect = true, .limits = {.maxRepeats = 3}};
    const FetchResult result = fetchPage(sent);
    EXPECT_EQ(result.body, "loop");
    EXPECT_EQ(result.outcome, Outcome::kBadRedirect);  // a chain that ends nowhere is no page
    EXPECT_EQ(server.requestCount(), 4U);              // the first request and three repetitions
    EXPECT_EQ(sent.location, server.base());
}

struct MovedCase {
    const char* name;
    std::vector<std::string> headerLines;  // of the 301; OTHER stands for a second server
    const char* repeatedLine;              // the repetition's request line; "" for none
};

void PrintTo(const MovedCase& c, std::ostream* os) { *os << c.name; }

using MovedLocationTest = test::WithOtherServer<FetchPageTest, MovedCase>;

// The repetition goes to the 301's Location line and nowhere else.
TEST_P(MovedLocationTest, RepeatsOnlyToTheLocationLine) {
    const MovedCase& c = GetParam();
    const std::vector<std::string> lines =
        test::filled(c.headerLines, {{"BASE", server.base()}, {"OTHER", other.base()}});
    server.script({httpResponse("HTTP/1.1 301 Moved Permanently", lines, "first"),
                   httpResponse("HTTP/1.1 200 OK", {}, "final")});
    FetchRequest sent{.url = url("/p/q.html?x=1"), .noRedirect = true};
    const FetchResult result = fetchPage(sent);
    EXPECT_EQ(other.requestCount(), 0U);
    const auto requests = server.requests();
    if (*c.repeatedLine == '\0') {
        EXPECT_EQ(requests.size(), 1U);
        EXPECT_EQ(result.body, "first");
        EXPECT_EQ(result.outcome, Outcome::kBadRedirect);
        return;
    }
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[1].requestLine, c.repeatedLine);
    EXPECT_EQ(result.body, "final");
}

INSTANTIATE_TEST_SUITE_P(
    Locations, MovedLocationTest,
    testing::Values(
        MovedCase{"HostAloneKeepsThePath", {"Location: BASE"}, "GET /p/q.html?x=1 HTTP/1.1"},
        MovedCase{"HostAndSlashKeepsThePath", {"Location: BASE/"}, "GET /p/q.html?x=1 HTTP/1.1"},
        MovedCase{"LongerPathAsItIs", {"Location: BASE/moved/"}, "GET /moved/ HTTP/1.1"},
        MovedCase{"QueryAfterTheHostAsItIs", {"Location: BASE/?page=2"}, "GET /?page=2 HTTP/1.1"},
        MovedCase{"RelativePath", {"Location: r.html"}, "GET /p/r.html HTTP/1.1"},
        MovedCase{"DotSegments", {"Location: ./a/../../up.html"}, "GET /up.html HTTP/1.1"},
        MovedCase{"AbsolutePath", {"Location: /abs?y=2"}, "GET /abs?y=2 HTTP/1.1"},
        MovedCase{"QueryOnly", {"Location: ?z=3"}, "GET /p/q.html?z=3 HTTP/1.1"},
        MovedCase{"NameInAnyCase", {"LOCATION: /lower"}, "GET /lower HTTP/1.1"},
        // As browsers read a Location.
        MovedCase{"SchemeWithoutSlashes", {"Location: http:/moved"}, "GET /moved HTTP/1.1"},
        MovedCase{"Backslash", {"Location: \\r.html"}, "GET /r.html HTTP/1.1"},
        MovedCase{"FragmentOnly", {"Location: #top"}, "GET /p/q.html?x=1 HTTP/1.1"},
        MovedCase{"BytesFrom0x80", {"Location: /\xD6\xD0"}, "GET /%D6%D0 HTTP/1.1"},
        MovedCase{"LinkLineIsNoLocation", {"Link: <OTHER/>; rel=next"}, ""},
        MovedCase{"CookieHoldingAnAddress", {"Set-Cookie: back=OTHER/x; path=/"}, ""},
        MovedCase{"ContentLocationIsNoLocation", {"Content-Location: OTHER/c"}, ""},
        MovedCase{"EmptyLocation", {"Location:"}, ""},
        MovedCase{"OtherScheme", {"Location: ftp://127.0.0.1/x"}, ""},
        MovedCase{"UnreadableHost", {"Location: http://a b/x"}, ""}));

TEST_F(FetchPageTest, MovedWithoutLocationIsTheAnswerAndLocationHoldsTheBlock) {
    server.script({httpResponse("HTTP/1.1 301 Moved Permanently", {"Link: <http://x/>"}, "first")});
    FetchRequest sent{.url = url("/p"), .noRedirect = true};
    const FetchResult result = fetchPage(sent);
    EXPECT_EQ(result.body, "first");
    EXPECT_EQ(server.requestCount(), 1U);
    EXPECT_EQ(sent.location, result.rawHeaders);
}

// Following redirects, the client leaves a 301 standing only when it refuses
// it (from https to http) or stops at its bound: the redirect led nowhere,
// and the repetition does not take it up either.
TEST_F(FetchPageTest, MovedLeftStandingByTheClientIsNotRepeated) {
    server.script({httpResponse("HTTP/1.1 301 Moved Permanently", {"Location: /next"}, "first"),
                   httpResponse("HTTP/1.1 200 OK", {}, "final")});
    const FetchResult result =
        fetchPage(FetchRequest{.url = url("/p"), .limits = {.maxRedirects = 0}});
    EXPECT_EQ(result.body, "first");
    EXPECT_EQ(result.outcome, Outcome::kBadRedirect);
    EXPECT_EQ(server.requestCount(), 1U);
}

}  // namespace
}  // namespace varnel::web
