// Redirects the client follows: the final block the caller gets, the bound,
// Locations read as browsers read them, and redirects that lead nowhere,
// followed or repeated.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/web/fetch_fixture.h"
#include "tests/web/site_marks.h"
#include "web/fetch_page.h"

namespace varnel::web {
namespace {

using test::caseName;
using test::FetchPageTest;
using test::filled;
using test::httpResponse;

// From /dir/page.html the relative Location next.html resolves against the page's folder to
// /dir/next.html. The result holds only the last block the client read: the 302's lines, its
// cookie r=1 among them, are gone, and returnedCookies lists s=1 without its path attribute. The
// expected block also has the Content-Length and Connection lines that httpResponse adds.
TEST_F(FetchPageTest, AutomaticRedirectEndsInTheFinalBlock) {
    server.script(
        {httpResponse("HTTP/1.1 302 Found", {"Location: next.html", "Set-Cookie: r=1"}, ""),
         httpResponse("HTTP/1.1 200 OK", {"Set-Cookie: s=1; path=/"}, "done")});
    // The request sets only its address, so noRedirect is off and the client follows the 302
    // itself.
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

// A POST answered by 301 is followed by the client as a GET to the new place, and the posted text
// a=1 is not sent again.
TEST_F(FetchPageTest, AutomaticMoved301IsFollowedByTheClient) {
    server.script({httpResponse("HTTP/1.1 301 Moved Permanently", {"Location: /new"}, ""),
                   httpResponse("HTTP/1.1 200 OK", {}, "new page")});
    EXPECT_EQ(fetchPage({.url = url("/old"), .method = Method::kPost, .postText = "a=1"}).body,
              "new page");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].requestLine, "POST /old HTTP/1.1");
    EXPECT_EQ(requests[1].requestLine, "GET /new HTTP/1.1");  // after 301 a POST becomes a GET
    EXPECT_EQ(requests[1].body, "");
}

// The server answers every request with the one scripted 302. With maxRedirects of 2 the client
// sends the first request and follows twice, three requests in all; the third 302 is not followed,
// so its own body comes back with kBadRedirect.
TEST_F(FetchPageTest, AutomaticRedirectsAreBounded) {
    server.script({httpResponse("HTTP/1.1 302 Found", {"Location: /again"}, "still moving")});
    const FetchResult result =
        fetchPage(FetchRequest{.url = url("/"), .limits = {.maxRedirects = 2}});
    EXPECT_EQ(result.body, "still moving");
    EXPECT_EQ(result.outcome, Outcome::kBadRedirect);
    EXPECT_EQ(server.requestCount(), 3U);
}

// A redirect that leads nowhere, or an answer that stands; status is the code of the last answer
// the client read, 308 for instance when the second hop fails.
struct NowhereCase {
    const char* name;
    std::vector<std::string> answers;  // scripted in turn; BASE and OTHER filled in
    bool noRedirect;
    std::size_t requests;  // that reach the server
    Outcome outcome;
    int status;
};

void PrintTo(const NowhereCase& c, std::ostream* os) { *os << c.name; }

class RedirectNowhereTest : public FetchPageTest,
                            public testing::WithParamInterface<NowhereCase> {};

// Every case runs under the same limits, 2 repetitions and 3 redirects, and the cases' counts of
// requests follow from these two numbers.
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

// An answer with body "moved" and, unless location is null, a Location line whose value is
// appended right after the colon: the cases put the usual blank in themselves, and "" yields a
// Location line with no value.
std::string moved(const char* statusLine, const char* location) {
    std::vector<std::string> lines;
    if (location != nullptr) lines.emplace_back(std::string("Location:") + location);
    return httpResponse(statusLine, lines, "moved");
}

// Tracing the bounds: a 302 to /again followed three times makes 1 + 3 = 4 requests, and a 301
// back to BASE repeated twice makes 1 + 2 = 3. A redirect that cannot be followed stops at the one
// request; with noRedirect a 302 is the answer itself, kOk, while a 301 still ends in kBadRedirect
// when it has nowhere to go. Two Location lines with the same value once blanks are trimmed count
// as one, a blank before the colon still names Location, and 300 is an answer, not a redirect.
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

// One Location read from a page of the server, with next the target of the second request. The
// cases show the rules: a fragment is dropped, a backslash counts as a slash, a same-scheme value
// without slashes such as http:foo.com is relative to the page's folder, giving /foo/foo.com from
// /foo/bar, dot segments never climb above the root, and non-ASCII path bytes are percent-encoded
// byte for byte.
struct LocationCase {
    const char* name;
    const char* page;      // the page that redirects
    const char* location;  // its Location value; PORT stands for the server's port
    const char* next;      // the request target the redirect leads to; "" for none
};

void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }

// In a path, braces become %7B and %7D, while a query keeps braces, backslash, pipe and caret as
// they are and encodes only the apostrophe, as QueryKeepsItsOwnBytes shows; a code-page-936 name
// is percent-encoded as its own bytes.
class LocationTest : public FetchPageTest, public testing::WithParamInterface<LocationCase> {};

// A followed redirect goes where a browser goes from the same page.
TEST_P(LocationTest, LeadsWhereBrowsersGo) {
    const LocationCase& c = GetParam();
    std::string location = c.location;
    // Only the first PORT is replaced, the only one any case holds. In TabInTheHost the second
    // request reaches this same server at "/", so the tab inside 127.0.\t0.1 is dropped in
    // reading.
    if (const std::size_t at = location.find("PORT"); at != std::string::npos)
        location.replace(at, 4, std::to_string(server.port()));
    // The first answer redirects; the second is what a followed redirect reaches.
    server.script({httpResponse("HTTP/1.1 302 Found", {"Location: " + location}, "moved"),
                   httpResponse("HTTP/1.1 200 OK", {}, "final")});
    const FetchResult result = fetchPage(FetchRequest{.url = url(c.page)});
    const auto requests = server.requests();
    // An empty or all-blank Location is taken as no Location, so the redirect fails with only the
    // first request made.
    if (*c.next == '\0') {
        EXPECT_EQ(result.outcome, Outcome::kBadRedirect);
        EXPECT_EQ(requests.size(), 1U);
        return;
    }
    EXPECT_EQ(result.outcome, Outcome::kOk);
    EXPECT_EQ(result.body, "final");
    ASSERT_EQ(requests.size(), 2U);
    // The second request line shows where the client went, query and all, and is compared with the
    // case's target.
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

}  // namespace
}  // namespace varnel::web
