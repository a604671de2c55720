/*
 * Drives fetchPage, and in the pace cases the PageClient beneath it, against a LoopbackServer that
 * records every request, and checks both what went on the wire and what came back. Each case
 * either scripts the server's answers in turn or sets a handler that writes raw bytes, resets or
 * waits. The checks read the recorded request line, header lines and body alongside the
 * FetchResult and the fields fetchPage writes back into the FetchRequest: completed extraHeaders,
 * postBytes, merged cookieText and location. SetUp clears the process-wide cookie store, which
 * outlives single calls, so one case's cookies cannot reach the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>

#include "tests/support/case_name.h"
#include "tests/support/loopback_server.h"
#include "tests/web/loop_support.h"
#include "tests/web/site_marks.h"
#include "text/codepage.h"
#include "web/fetch_page.h"
#include "web/page_client.h"
#include "web/poll_loop.h"

namespace varnel::web {
namespace {

using namespace std::chrono_literals;
using test::httpResponse;
using test::keepAliveResponse;
using test::LoopbackServer;
using test::RecordedRequest;
using test::Reply;

// 5000 blanks: the rawHeaders and written-back location when no head came or the head was too long
// to keep, as the unreachable, reset, silent and oversized cases expect.
const Text kBlanks(5000, ' ');

using test::caseName;

// Every test gets its own LoopbackServer on its own port; only the cookie store needs clearing,
// since it belongs to the process rather than to a server.
class FetchPageTest : public testing::Test {
protected:
    void SetUp() override { clearCookieStore(); }

    // Joins the server's base with a path, so url("/p") names "/p" on this test's server.
    Text url(std::string_view path) const { return server.base() + std::string(path); }
    // Flags a test that caused anything but one request, and hands back an empty RecordedRequest
    // when none came so the caller's checks fail instead of reading past an empty list.
    RecordedRequest only() const {
        const auto requests = server.requests();
        EXPECT_EQ(requests.size(), 1U);
        return requests.empty() ? RecordedRequest{} : requests.front();
    }

    LoopbackServer server;
};

// Sorts a copy so header lines can be compared without regard to their order on the wire.
std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(FetchPageTest, PlainGetSendsExactlyTheDefaultHeaders) {
    server.script({httpResponse("HTTP/1.1 200 OK", {}, "hello")});
    const Text address = url("/click_top.php?1&page=2.html");
    // An engaged empty extraHeaders makes fetchPage fill it with the default lines it completed,
    // which the next checks read back.
    FetchRequest sent{.url = address, .extraHeaders = Text()};
    const FetchResult result = fetchPage(sent);
    EXPECT_EQ(result.body, "hello");
    const RecordedRequest request = only();
    EXPECT_EQ(request.requestLine, "GET /click_top.php?1&page=2.html HTTP/1.1");
    // The written-back text holds Referer, Accept, Accept-Language and Content-Type joined by
    // CRLF, with no CRLF after the last line; Host and User-Agent go on the wire but are not in
    // it.
    EXPECT_EQ(*sent.extraHeaders, "Referer: " + address +
                                      "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                                      "Content-Type: application/x-www-form-urlencoded");
    // Exactly six lines and nothing else: no Cookie (the store is empty), no Content-Length for a
    // GET, no Connection line.
    EXPECT_EQ(sorted(request.headerLines),
              sorted({"Host: 127.0.0.1:" + std::to_string(server.port()),
                      std::string("User-Agent: ") + kDefaultUserAgent, "Referer: " + address,
                      "Accept: */*", "Accept-Language: zh-cn",
                      "Content-Type: application/x-www-form-urlencoded"}));
    EXPECT_EQ(request.body, "");
    // httpResponse adds Content-Length and Connection: close to the given lines; rawHeaders keeps
    // every line's CRLF and drops the closing blank line.
    EXPECT_EQ(result.rawHeaders, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n");
    EXPECT_EQ(result.outcome, Outcome::kOk);
    EXPECT_EQ(result.status, 200);
}

// One row per way of sending a body: the method, the caller's text and bytes, and what must appear
// on the wire.
struct MethodCase {
    const char* name;
    Method method;
    Bytes postText;
    Bytes postBytes;
    const char* verb;
    Bytes sentBody;
    // The expected Content-Length value, compared through header(), which gives "" for a line that
    // is absent.
    const char* contentLength;  // "" when the line must be absent
};

void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.name; }

class FetchMethodTest : public FetchPageTest, public testing::WithParamInterface<MethodCase> {};

TEST_P(FetchMethodTest, VerbAndBody) {
    const MethodCase& c = GetParam();
    FetchRequest sent{.url = url("/search.php?"),
                      .method = c.method,
                      .postText = c.postText,
                      .postBytes = c.postBytes};
    fetchPage(sent);
    const RecordedRequest request = only();
    EXPECT_EQ(request.requestLine, std::string(c.verb) + " /search.php? HTTP/1.1");
    EXPECT_EQ(request.body, c.sentBody);
    EXPECT_EQ(request.header("Content-Length"), c.contentLength);
    // No Expect line even for the 2 MiB body, so the client never waits for a 100 Continue.
    EXPECT_EQ(request.headerCount("Expect"), 0);
    // Content-Type and Accept each exactly once, whatever the method.
    EXPECT_EQ(request.headerCount("Content-Type"), 1);
    EXPECT_EQ(request.headerCount("Accept"), 1);
    // fetchPage writes the bytes it sent back into postBytes: for any method but kGet with empty
    // postBytes they become postText, e.g. GetWithBody turns "" into "x=1", while GetSendsNoBody
    // leaves "".
    EXPECT_EQ(sent.postBytes,
              c.method != Method::kGet && c.postBytes.empty() ? c.postText : c.postBytes);
}

// "18" is the length of "type=&keywords=abc"; Bytes("a\0b", 3) keeps its zero byte, and 2 << 20 is
// 2097152. An empty POST still sends "Content-Length: 0", while kGetWithBody with an empty body
// sends neither body nor length line.
INSTANTIATE_TEST_SUITE_P(
    Methods, FetchMethodTest,
    testing::Values(MethodCase{"PostFromText", Method::kPost, "type=&keywords=abc", "", "POST",
                               "type=&keywords=abc", "18"},
                    MethodCase{"PostBytesWinOverText", Method::kPost, "ignored", Bytes("a\0b", 3),
                               "POST", Bytes("a\0b", 3), "3"},
                    MethodCase{"EmptyPost", Method::kPost, "", "", "POST", "", "0"},
                    MethodCase{"GetWithBody", Method::kGetWithBody, "x=1", "", "GET", "x=1", "3"},
                    MethodCase{"GetSendsNoBody", Method::kGet, "x=1", "", "GET", "", ""},
                    MethodCase{"GetWithEmptyBodySendsNone", Method::kGetWithBody, "", "", "GET", "",
                               ""},
                    MethodCase{"LargePostWithoutExpect", Method::kPost, Bytes(2 << 20, 'k'), "",
                               "POST", Bytes(2 << 20, 'k'), "2097152"}));

// A header text from the caller, the User-Agent value the wire must carry, and a header name that
// must occur once.
struct WireHeaderCase {
    const char* name;
    const char* extraHeaders;
    const char* agentOnWire;
    const char* checkedName;  // a header that must appear exactly once
};

void PrintTo(const WireHeaderCase& c, std::ostream* os) { *os << c.name; }

class FetchHeaderTest : public FetchPageTest, public testing::WithParamInterface<WireHeaderCase> {};

// Whatever the caller's text holds, the head carries one User-Agent line and no line named
// Injected.
TEST_P(FetchHeaderTest, OneLinePerHeaderAndNoInjection) {
    fetchPage({.url = url("/"), .extraHeaders = GetParam().extraHeaders});
    const RecordedRequest request = only();
    EXPECT_EQ(request.headerCount("User-Agent"), 1);
    EXPECT_EQ(request.header("User-Agent"), GetParam().agentOnWire);
    EXPECT_EQ(request.headerCount(GetParam().checkedName), 1);
    EXPECT_EQ(request.headerCount("Injected"), 0);
}

// OwnAgentLine takes the agent from a lowercase "user-agent" line; in the second case the CR and
// LF inside the derived agent value reach the wire as two blanks, so it stays one line while the
// caller's own "Y: z" still goes once. A lone LF or CR inside a line never starts a new header,
// and the default agent stays.
INSTANTIATE_TEST_SUITE_P(
    Agent, FetchHeaderTest,
    testing::Values(
        WireHeaderCase{"OwnAgentLineAndAccept", "user-agent: Foo\r\nAccept: a/b", "Foo", "Accept"},
        // The agent is everything after the first colon: "User-Agent:\r\nY: z".
        WireHeaderCase{"AgentValueWithCrLfStaysOneLine", "X: User-Agent:\r\nY: z",
                       "User-Agent:  Y: z", "Y"},
        WireHeaderCase{"LoneLfInsideALine", "X-A: 1\nInjected: yes", kDefaultUserAgent, "X-A"},
        WireHeaderCase{"LoneCrInsideALine", "X-A: 1\rInjected: yes", kDefaultUserAgent, "X-A"}));

// An address path and how the request line and the Referer line must spell it.
struct TargetCase {
    const char* name;
    std::string path;     // of the address asked for
    std::string target;   // on the request line
    std::string referer;  // the path as the Referer line names it
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class RequestTargetTest : public FetchPageTest, public testing::WithParamInterface<TargetCase> {};

// The request line and the Referer line are ASCII: bytes from 0x80 and those a
// request line cannot carry go percent-encoded; everything else goes as it is.
TEST_P(RequestTargetTest, GoesOutInAscii) {
    const TargetCase& c = GetParam();
    // url() joins the raw bytes of the path to the base, so the encoding is left wholly to
    // fetchPage.
    fetchPage(url(c.path));
    const RecordedRequest request = only();
    EXPECT_EQ(request.requestLine, "GET " + c.target + " HTTP/1.1");
    EXPECT_EQ(request.header("Referer"), url(c.referer));
    EXPECT_EQ(request.headerCount("Injected"), 0);
}

// "小说" in UTF-8, as a search keyword goes to the site, and percent-encoded.
const std::string kNovelUtf8 = "\xE5\xB0\x8F\xE8\xAF\xB4";
// Each UTF-8 byte of the keyword as %XX, hex digits in upper case.
const std::string kNovelEncoded = "%E5%B0%8F%E8%AF%B4";

// A blank becomes %20 on the request line but stays a blank in Referer, and "#top" is sent on the
// request line; existing escapes, lower case ones included, and the broken "%zz" and trailing "%"
// pass untouched, never re-encoded as %25; CR LF become %0D%0A in both lines, so no "Injected"
// line appears.
INSTANTIATE_TEST_SUITE_P(
    Bytes, RequestTargetTest,
    testing::Values(TargetCase{"KeywordInTheQuery",
                               "/search.php?keywords=a&b " + kNovelUtf8 + "&type=0#top",
                               "/search.php?keywords=a&b%20" + kNovelEncoded + "&type=0#top",
                               "/search.php?keywords=a&b " + kNovelEncoded + "&type=0#top"},
                    TargetCase{"CodePage936InThePath", "/\xD6\xD0/\xCE\xC4.html",
                               "/%D6%D0/%CE%C4.html", "/%D6%D0/%CE%C4.html"},
                    TargetCase{"EscapesStayAsTheyAre", "/%e7%BA%a2/" + kNovelUtf8 + "?k=%25%zz%",
                               "/%e7%BA%a2/" + kNovelEncoded + "?k=%25%zz%",
                               "/%e7%BA%a2/" + kNovelEncoded + "?k=%25%zz%"},
                    TargetCase{"LineBreakCannotSplitTheHead", "/x\r\nInjected: 1",
                               "/x%0D%0AInjected:%201", "/x%0D%0AInjected: 1"},
                    TargetCase{"OtherAsciiAsItIs", "/odd/\\{|}^`\"<>[]'?q=&x=#a#b",
                               "/odd/\\{|}^`\"<>[]'?q=&x=#a#b", "/odd/\\{|}^`\"<>[]'?q=&x=#a#b"}),
    caseName<TargetCase>);

// With noRedirect, fetchPage itself sends the request again after an "HTTP/1.1 301 Moved
// Permanently"; the Location here is the bare base, which keeps the path /p/q.html.
TEST_F(FetchPageTest, Moved301IsRepeatedAtTheSamePathWhenNotFollowed) {
    server.script(
        {httpResponse("HTTP/1.1 301 Moved Permanently", {"Location: " + server.base()}, "first"),
         httpResponse("HTTP/1.1 200 OK", {}, "final")});
    const Text address = url("/p/q.html");
    // An empty extraHeaders is filled on the first request and carried into the repetition, which
    // is why its Referer names the first address.
    FetchRequest sent{.url = address, .extraHeaders = Text(), .noRedirect = true};
    const FetchResult result = fetchPage(sent);
    EXPECT_EQ(result.body, "final");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[1].requestLine, "GET /p/q.html HTTP/1.1");
    // The repeated request carries the lines of the first: its Referer names the first address.
    EXPECT_EQ(requests[1].header("Referer"), address);
    // The carried lines replace rather than add to the defaults, so Referer appears once.
    EXPECT_EQ(requests[1].headerCount("Referer"), 1);
    EXPECT_EQ(result.rawHeaders, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n");
    // location is written back from the last answer: its Location value, or the whole raw block
    // when it has none.
    EXPECT_EQ(sent.location, result.rawHeaders);  // no Location in the last answer: the raw block
}

// Whether the caller gave extraHeaders, and what the repetition's Referer and Cookie lines must
// then be.
struct RepeatCase {
    const char* name;
    bool headersSupplied;  // the caller keeps its own extra header text
    bool refersToFirst;    // the repetition's Referer names the first address
    int cookieLines;       // Cookie lines of the repetition
};

void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class RepeatHeadersTest : public FetchPageTest, public testing::WithParamInterface<RepeatCase> {};

// The caller's cookie text "a=1" meets the 301's "b=2"; the repetition goes to /moved either way.
TEST_P(RepeatHeadersTest, SuppliedHeadersGoOnAbsentOnesStartAgain) {
    const RepeatCase& c = GetParam();
    server.script({httpResponse("HTTP/1.1 301 Moved Permanently",
                                {"Location: " + url("/moved"), "Set-Cookie: b=2; path=/"}, "first"),
                   httpResponse("HTTP/1.1 200 OK", {}, "final")});
    const Text first = url("/p.html");
    FetchRequest sent{.url = first, .cookieText = "a=1", .noRedirect = true};
    // Only a present extraHeaders is filled on the first request and sent again, so Supplied
    // carries the first Referer and a Cookie line among those lines, making two Cookie lines;
    // Absent starts the defaults afresh with the new address.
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

// Each parameter is a status line that must not be taken for the one 301 that fetchPage repeats.
class NotRepeatedTest : public FetchPageTest, public testing::WithParamInterface<const char*> {};

// Only the exact line "HTTP/1.1 301 Moved Permanently" is repeated: a 302, an HTTP/1.0 301,
// another reason phrase or a 404 return their own body after one request, with their Location
// still written back.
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

// The 301 points back at the base, the same path, on every answer, so only the bound ends the
// chain.
TEST_F(FetchPageTest, EndlessMovedChainIsCutAtTheBound) {
    server.script(
        {httpResponse("HTTP/1.1 301 Moved Permanently", {"Location: " + server.base()}, "loop")});
    // maxRepeats 3 lets three repetitions follow the first request, four in all; the body is the
    // last 301's.
    FetchRequest sent{.url = url("/p"), .noRedirect = true, .limits = {.maxRepeats = 3}};
    const FetchResult result = fetchPage(sent);
    EXPECT_EQ(result.body, "loop");
    EXPECT_EQ(result.outcome, Outcome::kBadRedirect);  // a chain that ends nowhere is no page
    EXPECT_EQ(server.requestCount(), 4U);              // the first request and three repetitions
    EXPECT_EQ(sent.location, server.base());
}

// A 301's header lines and the request line its repetition must send, or "" when none may follow.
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
    // filled() puts the two servers' bases in place of BASE and OTHER, so a case can name the
    // second server without knowing its port.
    const std::vector<std::string> lines =
        test::filled(c.headerLines, {{"BASE", server.base()}, {"OTHER", other.base()}});
    server.script({httpResponse("HTTP/1.1 301 Moved Permanently", lines, "first"),
                   httpResponse("HTTP/1.1 200 OK", {}, "final")});
    FetchRequest sent{.url = url("/p/q.html?x=1"), .noRedirect = true};
    const FetchResult result = fetchPage(sent);
    // Addresses in other lines name the second server; its zero count shows none of them was taken
    // for the target.
    EXPECT_EQ(other.requestCount(), 0U);
    const auto requests = server.requests();
    // An empty repeatedLine: the 301 stands as the answer, with its body "first" and kBadRedirect.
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

// Resolved against /p/q.html?x=1: "r.html" gives /p/r.html; "./a/../../up.html" goes /p/a/, back
// to /p/, back to /, giving /up.html; "?z=3" swaps the query only; "#top" keeps path and query and
// the fragment is not sent; the name matches in any case; "http:/moved" and a backslash read as
// browsers read them; a byte from 0x80 goes as %D6%D0. Link, Set-Cookie and Content-Location lines
// are no Location, and an empty value, ftp or a host with a blank lead nowhere.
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

// A 301 without Location is not repeated; its body is the answer and the written-back location is
// the raw block.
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

// "next.html" resolves against /dir/; rawHeaders holds only the final answer's lines, and
// returnedCookies only its "s=1" without attributes, not the 302's "r=1".
TEST_F(FetchPageTest, AutomaticRedirectEndsInTheFinalBlock) {
    server.script(
        {httpResponse("HTTP/1.1 302 Found", {"Location: next.html", "Set-Cookie: r=1"}, ""),
         httpResponse("HTTP/1.1 200 OK", {"Set-Cookie: s=1; path=/"}, "done")});
    const FetchResult result = fetchPage(FetchRequest{.url = url("/dir/page.html")});
    EXPECT_EQ(result.body, "done");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[1].requestLine, "GET /dir/next.html HTTP/1.1");
    EXPECT_EQ(result.rawHeaders,
              "HTTP/1.1 200 OK\r\nSet-Cookie: s=1; path=/\r\nContent-Length: 4\r\n"
              "Connection: close\r\n");
    EXPECT_EQ(result.returnedCookies, "s=1");
}

// Without noRedirect the client follows the 301 itself, and fetchPage's own repetition plays no
// part.
TEST_F(FetchPageTest, AutomaticMoved301IsFollowedByTheClient) {
    server.script({httpResponse("HTTP/1.1 301 Moved Permanently", {"Location: /new"}, ""),
                   httpResponse("HTTP/1.1 200 OK", {}, "new page")});
    EXPECT_EQ(fetchPage({.url = url("/old"), .method = Method::kPost, .postText = "a=1"}).body,
              "new page");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].requestLine, "POST /old HTTP/1.1");
    // The POST's body "a=1" is not sent again: the followed request has none.
    EXPECT_EQ(requests[1].requestLine, "GET /new HTTP/1.1");  // after 301 a POST becomes a GET
    EXPECT_EQ(requests[1].body, "");
}

// Every answer is a 302 to /again; maxRedirects 2 allows the first request and two follows, three
// requests, and the last 302's body is returned.
TEST_F(FetchPageTest, AutomaticRedirectsAreBounded) {
    server.script({httpResponse("HTTP/1.1 302 Found", {"Location: /again"}, "still moving")});
    const FetchResult result =
        fetchPage(FetchRequest{.url = url("/"), .limits = {.maxRedirects = 2}});
    EXPECT_EQ(result.body, "still moving");
    EXPECT_EQ(result.outcome, Outcome::kBadRedirect);
    EXPECT_EQ(server.requestCount(), 3U);
}

// The 100 Continue block and its blank line come before the real head and leave no trace in
// rawHeaders.
TEST_F(FetchPageTest, InterimBlockIsDropped) {
    server.script(
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n"
         "Connection: close\r\n\r\nok"});
    const FetchResult result = fetchPage(FetchRequest{.url = url("/")});
    EXPECT_EQ(result.body, "ok");
    EXPECT_EQ(result.rawHeaders, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n");
}

// The store keeps Set-Cookie lines from calls without cookieText and sends them on later calls; a
// call with cookieText sends only that text and merges the answer's cookies into it instead.
TEST_F(FetchPageTest, CookieStoreIsKeptAcrossCallsAndBypassedWithCookieText) {
    server.script({httpResponse("HTTP/1.1 200 OK", {"Set-Cookie: a=1; path=/"}, ""),
                   httpResponse("HTTP/1.1 200 OK", {}, ""),
                   httpResponse("HTTP/1.1 200 OK", {"Set-Cookie: b=2; path=/"}, ""),
                   httpResponse("HTTP/1.1 200 OK", {}, "")});
    fetchPage(url("/1"));
    fetchPage(url("/2"));
    FetchRequest own{.url = url("/3"), .cookieText = "x=9"};
    const FetchResult returned = fetchPage(own);
    fetchPage(url("/4"));
    // An empty cookieText still bypasses the store: request 4 carries no Cookie line, though the
    // store holds a=1.
    fetchPage({.url = url("/5"), .cookieText = ""});

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5U);
    EXPECT_EQ(requests[0].headerCount("Cookie"), 0);
    EXPECT_EQ(requests[1].header("Cookie"), "a=1");
    EXPECT_EQ(requests[2].headerCount("Cookie"), 1);  // only the caller's text
    EXPECT_EQ(requests[2].header("Cookie"), "x=9");
    // The answer's b=2 is merged in front of the caller's x=9, the same new-before-old order as
    // "b=2; a=1" in the repetition test.
    EXPECT_EQ(own.cookieText, "b=2; x=9");
    EXPECT_EQ(returned.returnedCookies, "b=2");
    EXPECT_EQ(requests[3].header("Cookie"), "a=1");  // b=2 never entered the store
    EXPECT_EQ(requests[4].headerCount("Cookie"), 0);
}

// A page declaring UTF-8 reaches the caller converted to code page 936; a zero byte in the body
// ends the text, so "ab\0cd" comes back as "ab".
TEST_F(FetchPageTest, Utf8PageIsConvertedAndZeroByteEndsTheText) {
    server.script(
        {httpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=UTF-8"}, "<p>小说</p>"),
         httpResponse("HTTP/1.1 200 OK", {}, Bytes("ab\0cd", 5))});
    // This overload takes an address alone and gives back the body text.
    EXPECT_EQ(fetchPage(url("/u")), "<p>" + utf8ToGbk("小说") + "</p>");
    EXPECT_EQ(fetchPage(url("/z")), "ab");
}

// How a page declares its charset, what text comes before its Chinese title, and which encoding
// the title is really sent in.
struct CharsetCase {
    const char* name;
    const char* contentType;       // "" for no Content-Type line
    std::string before;            // what comes before the Chinese text of the page
    bool utf8Page;                 // the page's text is UTF-8 (else code page 936)
    bool oversizedBlock = false;   // a long line before Content-Type: the raw block reads as blanks
    bool utf8InTheHeaders = true;  // "utf-8" in a header line for no reason
};

void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.name; }

class DeclaredCharsetTest : public FetchPageTest,
                            public testing::WithParamInterface<CharsetCase> {};

// Either way the caller gets the text in code page 936.
TEST_P(DeclaredCharsetTest, PageReadsInCodePage936) {
    const CharsetCase& c = GetParam();
    const std::string title = "小说";
    std::vector<std::string> headers;
    // A line of over 5000 characters before Content-Type makes the raw block too long to keep, yet
    // the charset must still be found in it.
    if (c.oversizedBlock)
        headers.push_back("Content-Security-Policy: default-src " + std::string(5000, 'a'));
    if (*c.contentType != '\0') headers.emplace_back(c.contentType);
    // "utf-8" in a cookie value must not count as a declaration.
    if (c.utf8InTheHeaders) headers.emplace_back("Set-Cookie: enc=utf-8");
    server.script({httpResponse("HTTP/1.1 200 OK", headers,
                                c.before + (c.utf8Page ? title : utf8ToGbk(title)))});
    EXPECT_EQ(fetchPage(url("/")), c.before + utf8ToGbk(title));
}

// A link holding "utf-8" in the page body, which must not count as a declaration either.
const std::string kUtf8Link = "<a href=\"s.php?ie=utf-8\">";
// Puts a meta tag 600 bytes into the page: still read, unlike one past the first 1024 bytes.
const std::string kPadding(600, ' ');

// A charset in Content-Type beats a meta tag; a meta tag past 1024 bytes is not read, so its gbk
// is ignored; an unknown charset such as big5 leaves the choice to the fallback check, which here
// finds the page UTF-8; the Encoding Standard labels of both encodings are taken in any case,
// quoted or with blanks.
INSTANTIATE_TEST_SUITE_P(
    Declarations, DeclaredCharsetTest,
    testing::Values(
        CharsetCase{"HeaderGbk", "Content-Type: text/html; charset=GBK", kUtf8Link, false},
        CharsetCase{"HeaderGb2312Quoted", "Content-Type: text/html; charset=\"gb2312\"", kUtf8Link,
                    false},
        CharsetCase{"MetaGb18030", "Content-Type: text/html", "<meta charset=GB18030>" + kUtf8Link,
                    false},
        CharsetCase{"MetaHttpEquivGbk", "",
                    "<form accept-charset=\"utf-8\"><meta http-equiv=\"Content-Type\" "
                    "content=\"text/html; charset=gbk\">",
                    false},
        CharsetCase{"HeaderUtf8OverMetaGbk", "Content-Type: text/html; charset=utf-8",
                    "<meta charset=\"gbk\">", true},
        CharsetCase{"MetaUtf8PastTheUtf8Window", "", kPadding + "<meta charset='UTF-8'>", true},
        CharsetCase{"MetaPast1024BytesIsNotRead", "",
                    "utf-8" + std::string(1100, ' ') + "<meta charset=gbk>", true},
        CharsetCase{"OtherCharsetFallsBackToTheTest", "Content-Type: text/html; charset=big5",
                    kUtf8Link, true},
        // The labels the Encoding Standard gives UTF-8 and GBK, in any case, blanks
        // around; no "utf-8" elsewhere in a page that declares UTF-8 by another label.
        CharsetCase{"HeaderUtf8WithoutDash", "Content-Type: text/html; charset=utf8", "", true,
                    false, false},
        CharsetCase{"HeaderUnicode11Utf8", "Content-Type: text/html; charset=Unicode-1-1-UTF-8", "",
                    true, false, false},
        CharsetCase{"HeaderXGbk", "Content-Type: text/html; charset=x-gbk", kUtf8Link, false},
        CharsetCase{"HeaderChinese", "Content-Type: text/html; charset=\" chinese \"", kUtf8Link,
                    false},
        CharsetCase{"MetaCsgb2312", "", "<meta charset=csGB2312>" + kUtf8Link, false},
        CharsetCase{"MetaIsoIr58", "", "<meta charset=iso-ir-58>" + kUtf8Link, false},
        CharsetCase{"MetaGb231280", "", "<meta charset=GB_2312-80>" + kUtf8Link, false},
        CharsetCase{"MetaUnicode20Utf8", "", kPadding + "<meta charset=unicode20utf8>", true, false,
                    false},
        // The charset is read from the header lines themselves, whatever the raw block's bound.
        CharsetCase{"Utf8InAnOversizedBlock", "Content-Type: text/html; charset=utf-8", "", true,
                    true},
        CharsetCase{"GbkInAnOversizedBlock", "Content-Type: text/html; charset=gbk", kUtf8Link,
                    false, true}));

// Only a character that marks follow is composed with them; the rest of the
// page keeps its characters (a compatibility ideograph keeps its own code).
TEST_F(FetchPageTest, Utf8PageComposesEachCharacterWithItsMarks) {
    const std::string page = "<p>\xEF\xA8\x8C</p><p>\xE3\x81\x8B\xE3\x82\x99 e\xCC\x81</p>";
    server.script(
        {httpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"}, page)});
    // Three characters come out as three two-byte codes: each mark is joined to the character it
    // follows, and the lone first character keeps its own code.
    EXPECT_EQ(fetchPage(url("/")), "<p>\xFE\x40</p><p>\xA4\xAC \xA8\xA6</p>");
}

// A 6000-character header line makes the head too long to keep: rawHeaders and location become the
// blanks, and the Set-Cookie is not reported, yet the body still arrives.
TEST_F(FetchPageTest, OversizedHeaderBlockBecomesBlanks) {
    server.script(
        {httpResponse("HTTP/1.1 200 OK",
                      {"Set-Cookie: a=1; path=/", "X-Big: " + std::string(6000, 'b')}, "body")});
    FetchRequest sent{.url = url("/")};
    const FetchResult result = fetchPage(sent);
    EXPECT_EQ(result.body, "body");
    EXPECT_EQ(result.rawHeaders, kBlanks);
    EXPECT_EQ(sent.location, kBlanks);
    EXPECT_EQ(result.returnedCookies, "");
}

// Through the proxy the request line carries the whole address and Host names the site, with no
// Proxy-Connection line; an https address with the same proxy sends nothing and yields "".
TEST_F(FetchPageTest, ProxyServesTheHttpSchemeOnly) {
    const Text proxy = "127.0.0.1:" + std::to_string(server.port());
    server.script({httpResponse("HTTP/1.1 200 OK", {}, "via proxy")});
    EXPECT_EQ(fetchPage({.url = "http://a.example/p?q=1", .proxy = proxy}).body, "via proxy");
    const RecordedRequest request = only();
    EXPECT_EQ(request.requestLine, "GET http://a.example/p?q=1 HTTP/1.1");
    EXPECT_EQ(request.header("Host"), "a.example");
    EXPECT_EQ(request.headerCount("Proxy-Connection"), 0);

    const Text secure = "https://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/";
    EXPECT_EQ(fetchPage({.url = secure, .proxy = proxy}).body, "");
    EXPECT_EQ(server.requestCount(), 1U);
}

// An address sent through the proxy, with the request line and Host value the proxy must see, or
// "" when nothing may be sent.
struct ProxyCase {
    const char* name;
    const char* url;
    const char* requestLine;  // "" when nothing may be sent
    const char* host;
};

void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.name; }

class ProxyAddressTest : public FetchPageTest, public testing::WithParamInterface<ProxyCase> {};

// The proxy's request line and the Host line come from one reading of the
// address; an address that reads two ways goes nowhere.
TEST_P(ProxyAddressTest, RequestLineNamesTheCheckedHostAndPort) {
    const ProxyCase& c = GetParam();
    server.script({httpResponse("HTTP/1.1 200 OK", {}, "via proxy")});
    const FetchResult result =
        fetchPage({.url = c.url, .proxy = "127.0.0.1:" + std::to_string(server.port())});
    const auto requests = server.requests();
    // An empty requestLine means the address was refused before sending: no request and a blank
    // raw block.
    if (*c.requestLine == '\0') {
        EXPECT_EQ(requests.size(), 0U);
        EXPECT_EQ(result.rawHeaders, kBlanks);
        return;
    }
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].requestLine, c.requestLine);
    EXPECT_EQ(requests[0].header("Host"), c.host);
    // Host exactly once, so the address cannot add a second Host line.
    EXPECT_EQ(requests[0].headerCount("Host"), 1);
    EXPECT_EQ(result.body, "via proxy");
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ProxyAddressTest,
    testing::Values(ProxyCase{"HostLoweredPortKept", "http://A.Example:8080/p?q=1",
                              "GET http://a.example:8080/p?q=1 HTTP/1.1", "a.example:8080"},
                    ProxyCase{"SchemesOwnPortLeftOut", "http://a.example:80/p",
                              "GET http://a.example/p HTTP/1.1", "a.example"},
                    ProxyCase{"PortZeroIsTheSchemesOwn", "http://a.example:0/p",
                              "GET http://a.example/p HTTP/1.1", "a.example"},
                    ProxyCase{"EmptyPortIsTheSchemesOwn", "http://a.example:/p",
                              "GET http://a.example/p HTTP/1.1", "a.example"},
                    ProxyCase{"HighestPort", "http://a.example:65535/",
                              "GET http://a.example:65535/ HTTP/1.1", "a.example:65535"},
                    ProxyCase{"NoScheme", "a.example/p", "GET http://a.example/p HTTP/1.1",
                              "a.example"},
                    ProxyCase{"AddressInTheQueryIsNotTheHost", "a.example/?u=http://b.example/",
                              "GET http://a.example/?u=http://b.example/ HTTP/1.1", "a.example"},
                    ProxyCase{"BlankInTheTargetEncoded", "http://a.example/p q",
                              "GET http://a.example/p%20q HTTP/1.1", "a.example"},
                    ProxyCase{"LineBreakAfterThePort", "http://a.example:80\r\nX-Inj;/p", "", ""},
                    ProxyCase{"HostAfterAnAt", "http://a.example:80@other.example/p", "", ""},
                    ProxyCase{"BlankAfterThePort", "http://a.example:80 /p", "", ""},
                    ProxyCase{"PortAboveTheRange", "http://a.example:65536/p", "", ""},
                    ProxyCase{"PortBeyondAnInteger", "http://a.example:99999999999/p", "", ""},
                    ProxyCase{"NegativePort", "http://a.example:-1/p", "", ""},
                    ProxyCase{"OtherScheme", "ftp://a.example/p", "", ""},
                    ProxyCase{"NoHost", "http:///p", "", ""},
                    // Other spellings of an IPv4 address name it in dotted form everywhere.
                    ProxyCase{"DecimalNumberHost", "http://2130706433:8080/p",
                              "GET http://127.0.0.1:8080/p HTTP/1.1", "127.0.0.1:8080"},
                    ProxyCase{"HexAndShortHost", "http://0x7f.1/p",
                              "GET http://127.0.0.1/p HTTP/1.1", "127.0.0.1"},
                    ProxyCase{"OctalHost", "http://0177.0.0.01/p",
                              "GET http://127.0.0.1/p HTTP/1.1", "127.0.0.1"},
                    ProxyCase{"NumberBeyondFourBytes", "http://4294967296/p", "", ""},
                    ProxyCase{"PartBeyondAByte", "http://127.0.0.256/p", "", ""},
                    ProxyCase{"NameEndingInANumber", "http://a.example.0x1/p", "", ""}));

// Two readings of the address name two hosts, so no connection is made and the text is empty.
TEST_F(FetchPageTest, AddressWithAnAtGoesToNeitherHost) {
    // Read one way the host is 127.0.0.1 on port 1, read another it is the
    // live server: the exchange takes neither.
    const Text address = "http://127.0.0.1:1@127.0.0.1:" + std::to_string(server.port()) + "/p";
    EXPECT_EQ(fetchPage(address), "");
    EXPECT_EQ(server.requestCount(), 0U);
}

// A caller's header text, the lines that must appear in it on the wire in that order, and a header
// name with its expected count.
struct RawLinesCase {
    const char* name;
    const char* extraHeaders;
    const char* onWire;       // the caller's lines as they must appear, in order
    const char* countedName;  // a header name ...
    int count;                // ... that appears this many times
};

void PrintTo(const RawLinesCase& c, std::ostream* os) { *os << c.name; }

class RawHeaderLinesTest : public FetchPageTest,
                           public testing::WithParamInterface<RawLinesCase> {};

// libcurl's own rules for its header list ("Name;" sent as "Name:", "Name:"
// taken as "leave out your own", no colon dropped) do not touch our lines.
TEST_P(RawHeaderLinesTest, LinesGoOutAsWritten) {
    const RawLinesCase& c = GetParam();
    fetchPage({.url = url("/p"), .extraHeaders = c.extraHeaders});
    const RecordedRequest request = only();
    EXPECT_NE(request.raw.find("\r\n" + std::string(c.onWire) + "\r\n"), std::string::npos)
        << request.raw;
    EXPECT_EQ(request.headerCount(c.countedName), c.count) << request.raw;
    EXPECT_EQ(request.headerCount("User-Agent"), 1) << request.raw;
}

// "X-Semi;" and "No colon" have no colon, so the server counts no header by their names; an empty
// Accept, an own or empty Host and an empty User-Agent each replace the default rather than adding
// a second line.
INSTANTIATE_TEST_SUITE_P(
    Lines, RawHeaderLinesTest,
    testing::Values(
        RawLinesCase{"Semicolon", "X-Semi;", "X-Semi;", "X-Semi", 0},
        RawLinesCase{"EmptyValue", "X-Empty:", "X-Empty:", "X-Empty", 1},
        RawLinesCase{"BlankValue", "X-Blank:   ", "X-Blank:   ", "X-Blank", 1},
        RawLinesCase{"NoColon", "No colon here", "No colon here", "Host", 1},
        RawLinesCase{"NoName", ":nameless", ":nameless", "Host", 1},
        RawLinesCase{"MixedInOrder", "X-Semi;\r\nA: 1\r\nX-Empty:\r\nNo colon\r\n:x\r\nB:2",
                     "X-Semi;\r\nA: 1\r\nX-Empty:\r\nNo colon\r\n:x\r\nB:2", "A", 1},
        // An empty Accept line stands for the Accept header: no default is added.
        RawLinesCase{"EmptyAccept", "Accept:", "Accept:", "Accept", 1},
        RawLinesCase{"OwnHostLine", "host: h.example", "host: h.example", "Host", 1},
        RawLinesCase{"EmptyHostLine", "Host:", "Host:", "Host", 1},
        RawLinesCase{"EmptyAgentLine", "X: 1\r\nUser-Agent:", "User-Agent:", "X", 1},
        RawLinesCase{"OwnAgentLine", "X;\r\nuser-agent: Foo", "user-agent: Foo", "X", 0}));

// Order on the wire: request line, Host, User-Agent, the caller's lines as given, then Referer,
// Accept, Accept-Language, Content-Type, and the blank line; no Content-Length for a GET.
TEST_F(FetchPageTest, WholeRequestHeadIsTheDefaultsAndTheCallersLines) {
    const Text address = url("/p");
    const Text lines = "X-Semi;\r\nX-Empty:\r\nNo colon\r\n:x\r\nX-Blank:  ";
    fetchPage({.url = address, .extraHeaders = lines});
    EXPECT_EQ(only().raw, "GET /p HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                              "\r\nUser-Agent: " + kDefaultUserAgent + "\r\n" + lines +
                              "\r\nReferer: " + address +
                              "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\n\r\n");
}

// The caller's Content-Length replaces the one fetchPage would send, and the body "abc" still goes
// out.
TEST_F(FetchPageTest, CallersContentLengthIsTheOnlyOne) {
    fetchPage({.url = url("/p"),
               .method = Method::kPost,
               .postText = "abc",
               .extraHeaders = "User-Agent:\r\nContent-Length: 3"});
    const RecordedRequest request = only();
    EXPECT_EQ(request.headerCount("Content-Length"), 1) << request.raw;
    EXPECT_EQ(request.body, "abc");
}

// Both proxy variables point at a port with nothing listening; the body "direct" shows that
// fetchPage connected straight to the server.
TEST_F(FetchPageTest, EnvironmentProxyIsIgnored) {
    const std::string dead = "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort());
    ::setenv("http_proxy", dead.c_str(), 1);
    ::setenv("all_proxy", dead.c_str(), 1);
    server.script({httpResponse("HTTP/1.1 200 OK", {}, "direct")});
    const Text body = fetchPage(url("/"));
    ::unsetenv("http_proxy");
    ::unsetenv("all_proxy");
    EXPECT_EQ(body, "direct");
}

// Each parameter is an address that reaches no server; "PORT" in it becomes a free loopback port.
class UnreachableTest : public FetchPageTest, public testing::WithParamInterface<const char*> {};

TEST_P(UnreachableTest, EmptyTextAndBlankHeaders) {
    Text address = GetParam();
    const std::size_t portAt = address.find("PORT");
    if (portAt != Text::npos)
        address.replace(portAt, 4, std::to_string(test::unusedLoopbackPort()));
    // A present extraHeaders lets the last check see that the header text was completed before the
    // connection failed.
    FetchRequest sent{.url = address, .extraHeaders = Text()};
    const FetchResult result = fetchPage(sent);
    EXPECT_EQ(result.body, "");
    EXPECT_EQ(result.rawHeaders, kBlanks);
    EXPECT_EQ(sent.location, kBlanks);
    EXPECT_EQ(result.returnedCookies, "");
    EXPECT_EQ(result.outcome, Outcome::kCannotConnect);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(sent.extraHeaders->rfind("Referer: ", 0), 0U);  // the headers were still completed
}

// A closed port, a blank in the host, a query straight after the host, port 70000, and https to a
// closed port.
INSTANTIATE_TEST_SUITE_P(Hosts, UnreachableTest,
                         testing::Values("http://127.0.0.1:PORT/closed", "http://bad host/",
                                         "http://a.example?x=1", "http://127.0.0.1:70000/",
                                         "https://127.0.0.1:PORT/"));

// An answer that comes at a pace on the test's clock: the head, then each step
// sends its bytes and lets its time pass; the rest follows when the exchange
// is still there.
struct PaceCase {
    const char* name;
    // The bytes each step sends, and the time the test clock moves after them.
    std::string head;  // "" sends no answer at all
    std::vector<std::pair<std::string, std::chrono::milliseconds>> steps;
    std::string rest;
    // Expected outcome and body once the pace has run out.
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
    // reads() counts how often the client has looked at this clock, which is how the test knows
    // the client has checked its limits.
    const test::TestClock clock;
    PollLoop loop;
    PageClient client(loop, clock.source());
    // told is raised by the test to let a step go, sent by the server's handler once a step's
    // bytes are out; both are shared with the handler, which runs apart from the loop.
    auto told = std::make_shared<test::Gate>();
    auto sent = std::make_shared<test::Gate>();
    // The case is captured by copy, so the handler holds its own steps.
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
    // The callback only stores the answer; the loop runs only inside runUntil, so it is set on the
    // test's own thread.
    client.start({.url = url("/")},
                 [&](const FetchResult& answer, const FetchRequest&) { result = answer; });
    // Turns the loop until the client has read the clock count more times or the exchange has
    // ended.
    const auto looks = [&](int count) {
        const int from = clock.reads();
        loop.runUntil([&] { return result || clock.reads() >= from + count; });
    };
    for (std::size_t step = 0; step < c.steps.size(); ++step) {
        // Waits until the server has sent this step's bytes.
        loop.runUntil([&] { return result || sent->value() > static_cast<int>(step); });
        // Two more reads of the clock after the bytes went out show the client has looked at the
        // network and taken them.
        looks(2);
        clock.advance(c.steps[step].second);
        // One more read after the clock moved is the client checking its limits against the new
        // time.
        looks(1);
        // Only now may the server send the next step, so no bytes arrive between the move of the
        // clock and the check.
        told->raise(static_cast<int>(step) + 1);
    }
    loop.runUntil([&] { return result.has_value(); });
    // Releases a handler still waiting, e.g. when the client timed out before all steps went.
    told->open();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, c.outcome);
    EXPECT_EQ(result->body, c.body);
    // A case without head has no status line, so status 0; with one it is always 200.
    EXPECT_EQ(result->status, c.head.empty() ? 0 : 200);
    if (c.head.empty()) {
        EXPECT_EQ(result->rawHeaders, kBlanks);
    }
    // The request went out: the silence or the pace is the server's.
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().requestLine, "GET / HTTP/1.1");
}

// The head of a 200 whose body is length bytes, on a connection the server closes.
std::string head(std::size_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) +
           "\r\nConnection: close\r\n\r\n";
}

// A little over 1 KB: enough for the slow-transfer rule when it comes within 30 s.
constexpr std::size_t kChunk = 1100;
// 1100 bytes, each 'k': one paced step brings a little more than 1024.
const std::string kKilobyte(kChunk, 'k');

// 30 s of silence is borne, 30 s and 1 ms ends keeping "partial"; a byte every 5 s brings 7 bytes,
// under 1 KB, and ends; a step of 1100 bytes every 29 s goes on to "done"; 31 lines of 100 bytes
// at 1 s make one 3100-byte header line that still counts; five steps of 25 s add up to 125 s,
// past the two-minute bound, and 5500 of the announced 11000 bytes are kept.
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

// 4096-byte pieces without end; 100000 is not a multiple of 4096 (24 pieces are 98304), so the cut
// falls inside a piece and the body must stop at exactly the bound.
TEST_F(FetchPageTest, EndlessBodyStopsAtTheBound) {
    server.setHandler([](const RecordedRequest&, Reply& reply) {
        reply.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        reply.sendForever(std::string(4096, 'a'));
    });
    const FetchResult result =
        fetchPage(FetchRequest{.url = url("/"), .limits = {.maxBodyBytes = 100000}});
    EXPECT_EQ(result.body, std::string(100000, 'a'));
    // Even a cut body keeps the head it came with.
    EXPECT_EQ(result.rawHeaders, "HTTP/1.1 200 OK\r\nConnection: close\r\n");
    EXPECT_EQ(result.outcome, Outcome::kBodyCut);
}

TEST_F(FetchPageTest, ResetConnectionGivesEmptyText) {
    // The reset comes before any byte, so nothing of an answer arrives.
    server.setHandler([](const RecordedRequest&, Reply& reply) { reply.reset(); });
    const FetchResult result = fetchPage(FetchRequest{.url = url("/")});
    EXPECT_EQ(result.body, "");
    EXPECT_EQ(result.rawHeaders, kBlanks);
    EXPECT_EQ(result.outcome, Outcome::kConnectionLost);
    // The request went out: the reset is the server's answer to it.
    const auto requests = server.requests();
    // ASSERT, so front() is never reached on an empty list.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().requestLine, "GET / HTTP/1.1");
}

// Answers that end an exchange before or while its body comes.
struct BrokenCase {
    const char* name;
    // Writes the answer to the request for "/", given the server's base address.
    std::function<void(Reply&, const std::string& base)> answer;
    Outcome outcome;
    int status;
    const char* body;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenAnswerTest : public FetchPageTest, public testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenAnswerTest, OutcomeAndWhatCame) {
    const BrokenCase& c = GetParam();
    // GetParam returns a reference into values that outlive the test, so capturing c by reference
    // holds; only the target "/" gets the case's answer.
    server.setHandler([&c, base = server.base()](const RecordedRequest& request, Reply& reply) {
        if (request.target == "/") c.answer(reply, base);
    });
    const FetchResult result = fetchPage(FetchRequest{.url = url("/")});
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.body, c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BrokenAnswerTest,
    testing::Values(
        BrokenCase{"ServerError",
                   [](Reply& reply, const std::string&) {
                       // A 500 still delivers its body, with status 500 and outcome kHttpError.
                       reply.send(httpResponse("HTTP/1.1 500 Internal Server Error", {}, "oops"));
                   },
                   Outcome::kHttpError, 500, "oops"},
        BrokenCase{"ResetMidBody",
                   [](Reply& reply, const std::string&) {
                       // head(100) announces 100 bytes, and only 10 follow.
                       reply.send(head(100) + "0123456789");
                       // The reset waits until the ten bytes are delivered, so the expected body
                       // does not depend on timing.
                       reply.awaitDelivered();  // the client has what came
                       reply.reset();
                   },
                   Outcome::kConnectionLost, 200, "0123456789"},
        BrokenCase{"BodyShorterThanItsLength",
                   [](Reply& reply, const std::string&) { reply.send(head(100) + "0123456789"); },
                   Outcome::kConnectionLost, 200, "0123456789"},
        BrokenCase{"BrokenChunking",
                   [](Reply& reply, const std::string&) {
                       // "zz" stands where the next chunk size belongs but is not hexadecimal, so
                       // the exchange fails keeping "abcde".
                       reply.send(
                           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "5\r\nabcde\r\nzz\r\n");
                   },
                   Outcome::kConnectionLost, 200, "abcde"},
        // The redirect's own answer came whole; the exchange ended at the next address.
        BrokenCase{"RedirectToNowhere",
                   [](Reply& reply, const std::string&) {
                       // The client follows the 302 to a free port and fails there, so the result
                       // is that last hop's: status 0, empty body, not the 302's "moved".
                       reply.send(httpResponse("HTTP/1.1 302 Found",
                                               {"Location: http://127.0.0.1:" +
                                                std::to_string(test::unusedLoopbackPort()) + "/"},
                                               "moved"));
                   },
                   Outcome::kCannotConnect, 0, ""}),
    caseName<BrokenCase>);

// With keep-alive on, one scripted answer serves all five requests over one connection; the fourth
// uses its own cookie text on that same connection.
TEST_F(FetchPageTest, KeptConnectionServesFiveRequestsUnchanged) {
    server.setKeepAlive(true);
    server.script({keepAliveResponse("HTTP/1.1 200 OK", {"Set-Cookie: a=1; path=/"}, "page")});
    for (int page = 1; page <= 5; ++page) {
        // The addresses differ only in the page number, so each request is a new page on the same
        // host.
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
        // Six lines are Host, User-Agent, Referer, Accept, Accept-Language and Content-Type; a
        // Cookie makes seven, and no Connection or Keep-Alive line is ever added.
        EXPECT_EQ(request.headerLines.size(), request.headerCount("Cookie") == 0 ? 6U : 7U);
    }
    // The caller's own cookie text goes alone, without the store's a=1.
    EXPECT_EQ(requests[3].header("Cookie"), "own=1");
    // The next call is back on the store, which still holds a=1 from the first answer.
    EXPECT_EQ(requests[4].header("Cookie"), "a=1");
}

// How the kept connection is lost: closed by the server while idle, or reset when the second
// request comes on it.
struct LostConnectionCase {
    const char* name;
    bool closedWhileIdle;  // else it breaks when the second request arrives on it
};

void PrintTo(const LostConnectionCase& c, std::ostream* os) { *os << c.name; }

class LostConnectionTest : public FetchPageTest,
                           public testing::WithParamInterface<LostConnectionCase> {};

// A kept connection that has gone is replaced and the request sent again, so the caller sees kOk
// and never the loss.
TEST_P(LostConnectionTest, IsReplacedWithoutAWord) {
    server.setKeepAlive(true);
    // Counts the requests the handler sees, across both connections.
    int seen = 0;
    server.setHandler([&seen, c = GetParam()](const RecordedRequest&, Reply& reply) {
        // On reuse, the second request meets a reset; the client sends it again, and the third
        // call answers "page 3".
        if (++seen == 2 && !c.closedWhileIdle) {
            reply.reset();
            return;
        }
        reply.send(keepAliveResponse("HTTP/1.1 200 OK", {}, "page " + std::to_string(seen)));
    });
    EXPECT_EQ(fetchPage(url("/1")), "page 1");
    // Closed while idle, nothing breaks mid-request, and the second call is the second request
    // seen, "page 2".
    if (GetParam().closedWhileIdle) server.closeIdleConnections();
    const FetchResult second = fetchPage(FetchRequest{.url = url("/2")});
    EXPECT_EQ(second.outcome, Outcome::kOk);
    EXPECT_EQ(second.body, GetParam().closedWhileIdle ? "page 2" : "page 3");
    // Either way exactly one new connection replaces the lost one.
    EXPECT_EQ(server.connectionCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Connections, LostConnectionTest,
                         testing::Values(LostConnectionCase{"ClosedWhileIdle", true},
                                         LostConnectionCase{"BrokenOnReuse", false}),
                         caseName<LostConnectionCase>);

}  // namespace
}  // namespace varnel::web
