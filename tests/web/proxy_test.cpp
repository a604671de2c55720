// Page requests through a proxy: http alone goes that way, and its request
// line and Host line come from one reading of the address; the environment's
// proxy is never used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "tests/support/loopback_server.h"
#include "tests/web/fetch_fixture.h"
#include "web/fetch_page.h"

namespace varnel::web {
namespace {

using test::FetchPageTest;
using test::httpResponse;
using test::kBlanks;
using test::RecordedRequest;

// The proxy address is the fixture's own server, so the request meant for the proxy is recorded
// there, and the page's host a.example is named only inside that request.
TEST_F(FetchPageTest, ProxyServesTheHttpSchemeOnly) {
    const Text proxy = "127.0.0.1:" + std::to_string(server.port());
    server.script({httpResponse("HTTP/1.1 200 OK", {}, "via proxy")});
    // The caller gets the proxy's answer as the page's body.
    EXPECT_EQ(fetchPage({.url = "http://a.example/p?q=1", .proxy = proxy}).body, "via proxy");
    // A proxied request line carries the whole address, query included, while Host holds the
    // page's host alone; no Proxy-Connection line goes out.
    const RecordedRequest request = only();
    EXPECT_EQ(request.requestLine, "GET http://a.example/p?q=1 HTTP/1.1");
    EXPECT_EQ(request.header("Host"), "a.example");
    EXPECT_EQ(request.headerCount("Proxy-Connection"), 0);

    // An https page is not sent through the proxy: it goes to a loopback port that nothing
    // answers, so its body is empty and the proxy's count of requests stays at the one from the
    // http page.
    const Text secure = "https://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/";
    EXPECT_EQ(fetchPage({.url = secure, .proxy = proxy}).body, "");
    EXPECT_EQ(server.requestCount(), 1U);
}

// One address read for a proxied request; a requestLine of "" marks an address that must be
// refused, and host is then not looked at.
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
    // Each case is fetched with the fixture's server as proxy, so every request the client sends
    // lands in requests().
    const FetchResult result =
        fetchPage({.url = c.url, .proxy = "127.0.0.1:" + std::to_string(server.port())});
    const auto requests = server.requests();
    // A refused address reaches no server at all, and the raw header block comes back as kBlanks.
    if (*c.requestLine == '\0') {
        EXPECT_EQ(requests.size(), 0U);
        EXPECT_EQ(result.rawHeaders, kBlanks);
        return;
    }
    // A single request whose request line and one Host line agree with the case shows that both
    // were made from the same reading of the address.
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].requestLine, c.requestLine);
    EXPECT_EQ(requests[0].header("Host"), c.host);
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

// Both proxy variables point at a loopback port that nothing answers, so the page comes back as
// "direct" only if the client connects to the server itself.
TEST_F(FetchPageTest, EnvironmentProxyIsIgnored) {
    const std::string dead = "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort());
    ::setenv("http_proxy", dead.c_str(), 1);
    ::setenv("all_proxy", dead.c_str(), 1);
    server.script({httpResponse("HTTP/1.1 200 OK", {}, "direct")});
    const Text body = fetchPage(url("/"));
    ::unsetenv("http_proxy");
    ::unsetenv("all_proxy");
    // The variables were cleared right after the fetch, so the tests that follow run without them.
    EXPECT_EQ(body, "direct");
}

}  // namespace
}  // namespace varnel::web
