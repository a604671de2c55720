/*
 * Each test calls one URL or text helper on literal input and compares the result: urlHost is
 * checked through a table of cases, and urlPort, urlPath, textBetween and headerValue through
 * direct calls. The cases fix how the helpers treat a missing scheme, ports, case, empty input and
 * markers that are not found.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "text/codepage.h"
#include "web/url.h"

namespace varnel::web {
namespace {

// registrableOnly keeps only the last two dot-separated labels, and keepPort keeps the ":port"
// that follows the host.
struct HostCase {
    const char* name;
    const char* url;
    bool registrableOnly;
    bool keepPort;
    const char* host;
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class UrlHostTest : public testing::TestWithParam<HostCase> {};

TEST_P(UrlHostTest, TakesTheHostApart) {
    const HostCase& c = GetParam();
    EXPECT_EQ(urlHost(c.url, c.registrableOnly, c.keepPort), c.host);
}

// The host is read after the first "http" anywhere in the text, so a URL inside the query wins. It
// runs up to the first slash, so a query with no slash stays part of the host, and a kept port
// stays on the last label.
INSTANTIATE_TEST_SUITE_P(
    Examples, UrlHostTest,
    testing::Values(
        HostCase{"Lowered", "HTTP://SUB.A.EXAMPLE/x", false, false, "sub.a.example"},
        HostCase{"NoScheme", "sub.a.example", false, false, "sub.a.example"},
        HostCase{"HttpsPortCut", "https://a.example:8443/p", false, false, "a.example"},
        HostCase{"HttpsPortKept", "https://a.example:8443/p", false, true, "a.example:8443"},
        HostCase{"FirstHttpAnywhere", "sub.a.example/?u=http://b.example/", false, false,
                 "b.example"},
        HostCase{"RunsToFirstSlash", "http://a.example?x=1", false, false, "a.example?x=1"},
        HostCase{"RegistrableLastTwo", "x.y.a.example", true, false, "a.example"},
        HostCase{"RegistrableSingleLabel", "localhost", true, false, "localhost"},
        HostCase{"RegistrableKeepsPortOnLastLabel", "http://x.a.example:81/", true, true,
                 "a.example:81"},
        HostCase{"Empty", "", false, false, ""}));

// An explicit port wins. Otherwise the port is 443 for https in any letter case and 80 for
// anything else, including no scheme at all.
TEST(UrlPort, FromHostOrScheme) {
    EXPECT_EQ(urlPort("https://a.example/"), 443);
    EXPECT_EQ(urlPort("HTTPS://a.example/"), 443);
    EXPECT_EQ(urlPort("http://a.example:8080/"), 8080);
    EXPECT_EQ(urlPort("a.example"), 80);
    EXPECT_EQ(urlPort("https://a.example:8443/x"), 8443);
}

// With no slash after the host, the path is "/", even when a query follows directly. The path
// keeps its letter case while the host is lowered.
TEST(UrlPath, PathQueryAndFragment) {
    EXPECT_EQ(urlPath("http://a.example"), "/");
    EXPECT_EQ(urlPath("http://a.example:81/b/c?d=1#e"), "/b/c?d=1#e");
    EXPECT_EQ(urlPath("http://a.example?x=1"), "/");
    EXPECT_EQ(urlPath("HTTP://A.Example/Keep/Case"), "/Keep/Case");
    EXPECT_EQ(urlPath("http://127.0.0.1:8936/click_top.php?1&page=2.html"),
              "/click_top.php?1&page=2.html");
    // The target follows the host where it stands, not where its text first
    // appears (in the scheme), and an empty host has one too.
    EXPECT_EQ(urlPath("http://h/x"), "/x");
    EXPECT_EQ(urlPath("http:///p"), "/p");
    // The address read is the one urlHost reads.
    EXPECT_EQ(urlPath("sub.a.example/?u=http://b.example/c"), "/c");
}

// Start 4 falls on the 'b' of "a[x]b[y]", so the next pair gives "y", and a negative start
// searches from the beginning. If either marker is missing the result is empty. Markers match in
// any letter case unless the fifth argument is true.
TEST(TextBetween, MarkersCaseAndStart) {
    EXPECT_EQ(textBetween("a[x]b[y]", "[", "]"), "x");
    EXPECT_EQ(textBetween("a[x]b[y]", "[", "]", 4), "y");
    EXPECT_EQ(textBetween("a[x]b[y]", "[", "]", -3), "x");
    EXPECT_EQ(textBetween("a[]b", "[", "]"), "");
    EXPECT_EQ(textBetween("a[x", "[", "]"), "");
    EXPECT_EQ(textBetween("ax]", "[", "]"), "");
    EXPECT_EQ(textBetween("SET-COOKIE: a=1;", "Set-Cookie:", ";"), " a=1");
    EXPECT_EQ(textBetween("SET-COOKIE: a=1;", "Set-Cookie:", ";", 0, true), "");
    // The word for a quotation mark stands for '"' in both markers.
    const Text quote = utf8ToGbk("#引号");
    // Once expanded, the start marker reads href=" and the end marker is a quotation mark, so the
    // text between the two quotes comes back.
    EXPECT_EQ(textBetween("href=\"/b/1.html\">", "href=" + quote, quote), "/b/1.html");
}

// The value starts after the first colon, so later colons in a URL stay in it, and blanks on both
// ends are trimmed; a line with no colon gives an empty value.
TEST(HeaderValue, AfterFirstColonTrimmed) {
    EXPECT_EQ(headerValue("Location: http://b.example:81/x "), "http://b.example:81/x");
    EXPECT_EQ(headerValue("no colon"), "");
    EXPECT_EQ(headerValue("Empty:"), "");
}

}  // namespace
}  // namespace varnel::web
