// What a page request puts on the wire: the request line, its target in
// ASCII, the default header lines and the caller's own lines as written, and
// the body each method sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/web/fetch_fixture.h"
#include "web/fetch_page.h"

namespace varnel::web {
namespace {

using test::caseName;
using test::FetchPageTest;
using test::httpResponse;
using test::RecordedRequest;

// Takes the lines by value and sorts the copy, so two header lists compare equal whatever order
// the client sent them in.
std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// After the call, fetchPage has written its default lines back into the request's extraHeaders,
// which starts out empty.
TEST_F(FetchPageTest, PlainGetSendsExactlyTheDefaultHeaders) {
    // httpResponse adds the Content-Length and Connection lines that rawHeaders shows below;
    // Content-Length is 5 because "hello" is five bytes.
    server.script({httpResponse("HTTP/1.1 200 OK", {}, "hello")});
    const Text address = url("/click_top.php?1&page=2.html");
    FetchRequest sent{.url = address, .extraHeaders = Text()};
    const FetchResult result = fetchPage(sent);
    EXPECT_EQ(result.body, "hello");
    const RecordedRequest request = only();
    EXPECT_EQ(request.requestLine, "GET /click_top.php?1&page=2.html HTTP/1.1");
    // The default lines are joined by CRLF with no CRLF after the last one, and the Referer names
    // the address being fetched.
    EXPECT_EQ(*sent.extraHeaders, "Referer: " + address +
                                      "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                                      "Content-Type: application/x-www-form-urlencoded");
    // An exact set of six lines: besides Host, which names the loopback server's port, and the
    // User-Agent, a plain GET carries no Content-Length or other line.
    EXPECT_EQ(sorted(request.headerLines),
              sorted({"Host: 127.0.0.1:" + std::to_string(server.port()),
                      std::string("User-Agent: ") + kDefaultUserAgent, "Referer: " + address,
                      "Accept: */*", "Accept-Language: zh-cn",
                      "Content-Type: application/x-www-form-urlencoded"}));
    EXPECT_EQ(request.body, "");
    // rawHeaders holds the status line and each header line, each ending in CRLF, but not the
    // blank line that closes the head.
    EXPECT_EQ(result.rawHeaders, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n");
    EXPECT_EQ(result.outcome, Outcome::kOk);
    EXPECT_EQ(result.status, 200);
}

struct MethodCase {
    const char* name;
    Method method;
    Bytes postText;
    Bytes postBytes;
    const char* verb;
    Bytes sentBody;
    const char* contentLength;  // "" when the line must be absent
};

// gtest finds this overload by argument lookup and prints the case's name, not its bytes, when a
// check fails.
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
    // An empty contentLength means the header lookup finds no Content-Length line at all.
    EXPECT_EQ(request.header("Content-Length"), c.contentLength);
    // No Expect line is sent, even for the 2 MiB body of the LargePostWithoutExpect case.
    EXPECT_EQ(request.headerCount("Expect"), 0);
    EXPECT_EQ(request.headerCount("Content-Type"), 1);
    EXPECT_EQ(request.headerCount("Accept"), 1);
    // For any method other than kGet, fetchPage copies postText into an empty postBytes. For
    // example, PostFromText leaves postBytes as "type=&keywords=abc", while GetSendsNoBody keeps
    // it empty.
    EXPECT_EQ(sent.postBytes,
              c.method != Method::kGet && c.postBytes.empty() ? c.postText : c.postBytes);
}

// postBytes wins over postText even when it holds a NUL byte (3 bytes, so Content-Length 3).
// "type=&keywords=abc" is 18 bytes, 2 << 20 is 2,097,152, and kGetWithBody with an empty body
// sends neither a body nor a Content-Length line.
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

struct WireHeaderCase {
    const char* name;
    const char* extraHeaders;
    const char* agentOnWire;
    const char* checkedName;  // a header that must appear exactly once
};

void PrintTo(const WireHeaderCase& c, std::ostream* os) { *os << c.name; }

class FetchHeaderTest : public FetchPageTest, public testing::WithParamInterface<WireHeaderCase> {};

// A caller's own agent line, in any letter case, replaces the default one.
TEST_P(FetchHeaderTest, OneLinePerHeaderAndNoInjection) {
    fetchPage({.url = url("/"), .extraHeaders = GetParam().extraHeaders});
    const RecordedRequest request = only();
    EXPECT_EQ(request.headerCount("User-Agent"), 1);
    EXPECT_EQ(request.header("User-Agent"), GetParam().agentOnWire);
    // The caller's line stays a single header on the wire.
    EXPECT_EQ(request.headerCount(GetParam().checkedName), 1);
    // A lone CR or LF inside a caller's line never starts a header line of its own, so the default
    // agent stays in place and no "Injected" header appears.
    EXPECT_EQ(request.headerCount("Injected"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Agent, FetchHeaderTest,
    testing::Values(
        WireHeaderCase{"OwnAgentLineAndAccept", "user-agent: Foo\r\nAccept: a/b", "Foo", "Accept"},
        // The agent is everything after the first colon: "User-Agent:\r\nY: z".
        WireHeaderCase{"AgentValueWithCrLfStaysOneLine", "X: User-Agent:\r\nY: z",
                       "User-Agent:  Y: z", "Y"},
        WireHeaderCase{"LoneLfInsideALine", "X-A: 1\nInjected: yes", kDefaultUserAgent, "X-A"},
        WireHeaderCase{"LoneCrInsideALine", "X-A: 1\rInjected: yes", kDefaultUserAgent, "X-A"}));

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
    // A bare address is passed here, not a FetchRequest. The Referer is compared against the same
    // address built from the referer path.
    fetchPage(url(c.path));
    const RecordedRequest request = only();
    // A fragment such as "#top" stays in the request target.
    EXPECT_EQ(request.requestLine, "GET " + c.target + " HTTP/1.1");
    EXPECT_EQ(request.header("Referer"), url(c.referer));
    EXPECT_EQ(request.headerCount("Injected"), 0);
}

// "小说" in UTF-8, as a search keyword goes to the site, and percent-encoded.
const std::string kNovelUtf8 = "\xE5\xB0\x8F\xE8\xAF\xB4";
// Each of the six bytes becomes one %XX with uppercase hex digits, 18 characters in all.
const std::string kNovelEncoded = "%E5%B0%8F%E8%AF%B4";

// A space becomes %20 on the request line but stays a space in the Referer; CR and LF become
// %0D%0A in both. Existing escapes, whether lowercase, malformed like "%zz" or a trailing "%", are
// left as they are, and the other ASCII punctuation passes unchanged.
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
    // Bounding the lines with CRLF on both sides proves that the caller's text arrives as whole
    // lines, in the order written.
    EXPECT_NE(request.raw.find("\r\n" + std::string(c.onWire) + "\r\n"), std::string::npos)
        << request.raw;
    // headerCount sees "X-Semi;" and "X;" as no header of that name, so those cases expect 0.
    EXPECT_EQ(request.headerCount(c.countedName), c.count) << request.raw;
    // Whatever the caller writes, exactly one User-Agent line goes out: an empty "User-Agent:"
    // line from the caller counts as that one, and no default is added beside it.
    EXPECT_EQ(request.headerCount("User-Agent"), 1) << request.raw;
}

// NoColon and NoName lines leave the default Host in place. An empty or own Host line replaces it,
// since the count stays at 1 rather than 2.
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

// The head goes out in a fixed order: request line, Host, User-Agent, the caller's lines verbatim
// (the trailing blanks of "X-Blank:" included), then Referer, Accept, Accept-Language,
// Content-Type and the closing blank line.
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

// A caller's Content-Length on a POST replaces the one fetchPage would compute; its value 3
// matches the body "abc".
TEST_F(FetchPageTest, CallersContentLengthIsTheOnlyOne) {
    fetchPage({.url = url("/p"),
               .method = Method::kPost,
               .postText = "abc",
               .extraHeaders = "User-Agent:\r\nContent-Length: 3"});
    const RecordedRequest request = only();
    EXPECT_EQ(request.headerCount("Content-Length"), 1) << request.raw;
    EXPECT_EQ(request.body, "abc");
}

}  // namespace
}  // namespace varnel::web
