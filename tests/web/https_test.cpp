// The page request over https, against servers with certificates of the
// tests' own authority: pages on one kept connection, no way from https to
// http, and certificates that fail the check.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_certificates.h"
#include "tests/web/fetch_fixture.h"
#include "web/fetch_page.h"

namespace varnel::web {
namespace {

using test::httpResponse;
using test::kBlanks;
using test::keepAliveResponse;
using test::LoopbackServer;
using test::RecordedRequest;
using test::Reply;
using test::TestCertificates;
using test::TlsFiles;

using test::caseName;

// Requests that trust the tests' authority; the system's store is left as it is.
class HttpsTest : public testing::Test {
protected:
    void SetUp() override { clearCookieStore(); }
    void TearDown() override { closeKeptConnections(); }

    const std::string caFile = TestCertificates::get().caFile;
};

LoopbackServer secureServer(const TlsFiles& files = TestCertificates::get().loopback) {
    return LoopbackServer([](const RecordedRequest&,
                             Reply& reply) { reply.send(httpResponse("HTTP/1.1 200 OK", {}, "")); },
                          {.tls = files});
}

TEST_F(HttpsTest, PagesGoOverOneConnectionWithOneHandshake) {
    LoopbackServer server(
        [](const RecordedRequest& request, Reply& reply) {
            reply.send(keepAliveResponse(
                "HTTP/1.1 200 OK",
                {"Content-Type: text/html; charset=gbk", "Set-Cookie: visitor=1; path=/"},
                "page " + request.target));
        },
        {.tls = TestCertificates::get().loopback});
    server.setKeepAlive(true);
    for (int page = 1; page <= 3; ++page) {
        const std::string target = "/click_top.php?1&page=" + std::to_string(page) + ".html";
        const FetchResult result =
            fetchPage(FetchRequest{.url = server.base() + target, .caFile = caFile});
        EXPECT_EQ(result.outcome, Outcome::kOk);
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.body, "page " + target);
    }
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(server.handshakeCount(), 1);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[0].requestLine, "GET /click_top.php?1&page=1.html HTTP/1.1");
    EXPECT_EQ(requests[0].header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(requests[2].header("Cookie"), "visitor=1");
}

struct DowngradeCase {
    const char* name;
    const char* statusLine;
    bool noRedirect;
};

void PrintTo(const DowngradeCase& c, std::ostream* os) { *os << c.name; }

class DowngradeTest : public HttpsTest, public testing::WithParamInterface<DowngradeCase> {};

// What went over TLS never goes on in the clear, followed by the client or
// repeated after "301 Moved": nothing reaches the http port.
TEST_P(DowngradeTest, NothingReachesTheHttpPort) {
    const DowngradeCase& c = GetParam();
    LoopbackServer plain;
    LoopbackServer server = secureServer();
    server.script({httpResponse(c.statusLine, {"Location: " + plain.base() + "/x"}, "moved")});
    const FetchResult result = fetchPage({.url = server.base() + "/p",
                                          .cookieText = "own=1",
                                          .noRedirect = c.noRedirect,
                                          .caFile = caFile});
    EXPECT_EQ(result.outcome, Outcome::kBadRedirect);
    EXPECT_EQ(server.requestCount(), 1U);
    EXPECT_EQ(plain.connectionCount(), 0);
    EXPECT_EQ(plain.requestCount(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DowngradeTest,
    testing::Values(DowngradeCase{"FollowedFound", "HTTP/1.1 302 Found", false},
                    DowngradeCase{"FollowedMoved", "HTTP/1.1 301 Moved Permanently", false},
                    DowngradeCase{"RepeatedMoved", "HTTP/1.1 301 Moved Permanently", true}),
    caseName<DowngradeCase>);

struct CertificateCase {
    const char* name;
    TlsFiles TestCertificates::*files;
};

void PrintTo(const CertificateCase& c, std::ostream* os) { *os << c.name; }

class CertificateTest : public HttpsTest, public testing::WithParamInterface<CertificateCase> {};

// A certificate that fails the check is an outcome of its own, and the
// request never goes out.
TEST_P(CertificateTest, FailsBeforeTheRequest) {
    LoopbackServer server = secureServer(TestCertificates::get().*GetParam().files);
    FetchRequest sent{.url = server.base() + "/p", .cookieText = "own=1", .caFile = caFile};
    const FetchResult result = fetchPage(sent);
    EXPECT_EQ(result.outcome, Outcome::kBadCertificate);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.body, "");
    EXPECT_EQ(result.rawHeaders, kBlanks);
    // The name is checked once the handshake is through, the rest within it.
    EXPECT_EQ(server.requestCount(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Certificates, CertificateTest,
                         testing::Values(CertificateCase{"WrongHost", &TestCertificates::wrongHost},
                                         CertificateCase{"Expired", &TestCertificates::expired},
                                         CertificateCase{"SelfSigned",
                                                         &TestCertificates::selfSigned}),
                         caseName<CertificateCase>);

// The authority goes with each request: the connection and the TLS session a
// request that trusts it leaves behind are no way past the check for one
// that does not.
TEST_F(HttpsTest, TrustGoesWithTheRequest) {
    LoopbackServer server(
        [](const RecordedRequest&, Reply& reply) {
            reply.send(keepAliveResponse("HTTP/1.1 200 OK", {}, "page"));
        },
        {.tls = TestCertificates::get().loopback});
    server.setKeepAlive(true);
    EXPECT_EQ(fetchPage({.url = server.base() + "/1", .caFile = caFile}).body, "page");
    EXPECT_EQ(fetchPage(FetchRequest{.url = server.base() + "/2"}).outcome,
              Outcome::kBadCertificate);
    EXPECT_EQ(server.requestCount(), 1U);
    EXPECT_EQ(fetchPage({.url = server.base() + "/3", .caFile = caFile}).body, "page");
}

// Without the tests' authority, the system's store decides: it does not know
// the authority, so even the good certificate fails.
TEST(HttpsSystemStore, DoesNotKnowTheTestAuthority) {
    LoopbackServer server = secureServer();
    EXPECT_EQ(fetchPage(FetchRequest{.url = server.base() + "/"}).outcome,
              Outcome::kBadCertificate);
    EXPECT_EQ(server.requestCount(), 0U);
}

}  // namespace
}  // namespace varnel::web
