// The caller's own lines on every hop of a request: Cookie, Authorization and
// Host only to the origin it named, Proxy-Authorization only to the proxy;
// an IPv6 literal is an origin like any other.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_certificates.h"
#include "tests/web/fetch_fixture.h"
#include "tests/web/site_marks.h"
#include "web/fetch_page.h"

namespace varnel::web {
namespace {

using test::caseName;
using test::FetchPageTest;
using test::filled;
using test::httpResponse;
using test::kFinal;
using test::LoopbackServer;
using test::RecordedRequest;
using test::redirect;
using test::Reply;
using test::WithOtherServer;

struct CrossHostCase {
    const char* name;
    const char* location;       // of the first answer; BASE and OTHER filled in
    const char* otherLocation;  // of the other server's answer, when it redirects
    bool finalOnOther;          // the last request goes to the other server
    int secretLines;            // Cookie and Authorization lines of the last request
};

void PrintTo(const CrossHostCase& c, std::ostream* os) { *os << c.name; }

using CrossHostTest = WithOtherServer<FetchPageTest, CrossHostCase>;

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

class CallerLinesTest : public WithOtherServer<FetchPageTest, CallerLinesCase> {
protected:
    LoopbackServer secure{[](const RecordedRequest&, Reply&) {},
                          {.tls = test::TestCertificates::get().loopback}};
};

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

class Ipv6Test : public FetchPageTest, public testing::WithParamInterface<Ipv6Case> {
protected:
    void SetUp() override {
        FetchPageTest::SetUp();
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

}  // namespace
}  // namespace varnel::web
