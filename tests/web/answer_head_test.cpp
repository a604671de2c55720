// The head of an answer as the caller gets it: interim blocks dropped, an
// answer of interim blocks alone taken as none, an oversized block read as
// blanks.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/case_name.h"
#include "tests/web/fetch_fixture.h"
#include "web/fetch_page.h"

namespace varnel::web {
namespace {

using test::caseName;
using test::FetchPageTest;
using test::httpResponse;
using test::kBlanks;

// The 100 Continue block leaves no trace: rawHeaders holds only the 200 block's lines without
// their closing blank line, and the body is the two bytes Content-Length names.
TEST_F(FetchPageTest, InterimBlockIsDropped) {
    server.script(
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n"
         "Connection: close\r\n\r\nok"});
    const FetchResult result = fetchPage(FetchRequest{.url = url("/")});
    EXPECT_EQ(result.body, "ok");
    EXPECT_EQ(result.rawHeaders, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n");
}

// A 6000-byte header line makes the whole block be read as kBlanks while the body still arrives.
// The Set-Cookie line in that block is lost with it, so returnedCookies stays empty. The request
// is kept in a variable so that its location can be checked after the call.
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

// Each answer holds interim blocks only, with no final block before the close.
struct InterimCase {
    const char* name;
    std::string answer;  // then the server closes
};

void PrintTo(const InterimCase& c, std::ostream* os) { *os << c.name; }

// The loopback server and url() come from FetchPageTest, and WithParamInterface adds the row.
class InterimOnlyTest : public FetchPageTest, public testing::WithParamInterface<InterimCase> {};

// Without a final block, the fetch counts as a lost connection: the status stays 0, the head is
// kBlanks and the body is empty.
TEST_P(InterimOnlyTest, IsNoAnswer) {
    server.script({GetParam().answer});
    const FetchResult result = fetchPage(FetchRequest{.url = url("/")});
    EXPECT_EQ(result.outcome, Outcome::kConnectionLost);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.rawHeaders, kBlanks);
    EXPECT_EQ(result.body, "");
}

// caseName<InterimCase> is passed as the suite's name generator for the rows.
INSTANTIATE_TEST_SUITE_P(
    Blocks, InterimOnlyTest,
    testing::Values(InterimCase{"Continue", "HTTP/1.1 100 Continue\r\n\r\n"},
                    InterimCase{"EarlyHints",
                                "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n"},
                    InterimCase{"TwoBlocks",
                                "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"}),
    caseName<InterimCase>);

}  // namespace
}  // namespace varnel::web
