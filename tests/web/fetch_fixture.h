// What the tests of page requests against a loopback server share: a server
// of the test's own and a clean cookie store and connection cache around each
// case, the raw header text of an exchange that brought none, and answers
// several tables use.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "tests/support/loopback_server.h"
#include "tests/support/recorded_request.h"
#include "text/text.h"
#include "web/fetch_page.h"

namespace varnel::test {

// The raw header text when no head came, or one too long to keep.
inline const Text kBlanks(5000, ' ');

class FetchPageTest : public testing::Test {
protected:
    void SetUp() override { web::clearCookieStore(); }
    void TearDown() override { web::closeKeptConnections(); }

    Text url(std::string_view path) const { return server.base() + std::string(path); }
    // The one request the server got.
    RecordedRequest only() const {
        const auto requests = server.requests();
        EXPECT_EQ(requests.size(), 1U);
        return requests.empty() ? RecordedRequest{} : requests.front();
    }

    LoopbackServer server;
};

// The head of a 200 answer whose body is `length` bytes, on a connection the
// server closes.
inline std::string head(std::size_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) +
           "\r\nConnection: close\r\n\r\n";
}

inline std::string redirect(const char* statusLine, const std::string& location) {
    return httpResponse(statusLine, {"Location: " + location}, "");
}

inline const std::string kFinal = httpResponse("HTTP/1.1 200 OK", {}, "final");

}  // namespace varnel::test
