// Cookies over the wire: the process's store across requests and its bounds,
// and the caller's own cookie text, which only its origin's cookies enter.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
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
using test::redirect;
using test::WithOtherServer;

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
    fetchPage({.url = url("/5"), .cookieText = ""});

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5U);
    EXPECT_EQ(requests[0].headerCount("Cookie"), 0);
    EXPECT_EQ(requests[1].header("Cookie"), "a=1");
    EXPECT_EQ(requests[2].headerCount("Cookie"), 1);  // only the caller's text
    EXPECT_EQ(requests[2].header("Cookie"), "x=9");
    EXPECT_EQ(own.cookieText, "b=2; x=9");
    EXPECT_EQ(returned.returnedCookies, "b=2");
    EXPECT_EQ(requests[3].header("Cookie"), "a=1");  // b=2 never entered the store
    EXPECT_EQ(requests[4].headerCount("Cookie"), 0);
}

struct CookieTextCase {
    const char* name;
    bool noRedirect;
    std::vector<std::string> first;  // answers of the origin, in turn
    std::vector<std::string> other;  // of the other server
};

void PrintTo(const CookieTextCase& c, std::ostream* os) { *os << c.name; }

using CookieTextTest = WithOtherServer<FetchPageTest, CookieTextCase>;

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

class CookieFloodTest : public FetchPageTest,
                        public testing::WithParamInterface<CookieFloodCase> {};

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
