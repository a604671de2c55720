// Inputs the fuzz targets found in the page request, kept as ordinary cases.
#include <gtest/gtest.h>

#include "tests/support/loopback_server.h"
#include "web/fetch_page.h"

namespace varnel::web {
namespace {

// A "host;" line first and an empty agent: with no agent line to lead, the
// line opened libcurl's header list, where libcurl takes any "Host" entry as
// its Host line and rewrites it. An empty agent line now leads instead.
TEST(FuzzRegressions, HostSemicolonLineWithEmptyAgentGoesOutAsWritten) {
    test::LoopbackServer server;
    fetchPage({.url = server.base() + "/p", .extraHeaders = "host;x user-agent:"});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    const test::RecordedRequest& request = requests.front();
    EXPECT_NE(request.raw.find("\r\nUser-Agent:\r\nhost;x user-agent:\r\n"), std::string::npos)
        << request.raw;
    EXPECT_EQ(request.headerCount("Host"), 1);
    EXPECT_EQ(request.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
}

}  // namespace
}  // namespace varnel::web
