// Exchanges that bring no whole page: a host that cannot be reached or an
// address that reads two ways, a reset, a body cut short or without end, a
// server's error, a redirect to nowhere.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/loopback_server.h"
#include "tests/web/fetch_fixture.h"
#include "web/fetch_page.h"

namespace varnel::web {
namespace {

using test::caseName;
using test::FetchPageTest;
using test::head;
using test::httpResponse;
using test::kBlanks;
using test::RecordedRequest;
using test::Reply;

// Each parameter is an address that reaches no server; a "PORT" in it becomes a loopback port with
// nothing listening, so the closed-port and https cases cannot meet a live listener.
class UnreachableTest : public FetchPageTest, public testing::WithParamInterface<const char*> {};

TEST_P(UnreachableTest, EmptyTextAndBlankHeaders) {
    Text address = GetParam();
    const std::size_t portAt = address.find("PORT");
    if (portAt != Text::npos)
        address.replace(portAt, 4, std::to_string(test::unusedLoopbackPort()));
    // An empty but present extraHeaders asks fetchPage to write the completed header text back,
    // which the last check reads even though no connection was made.
    FetchRequest sent{.url = address, .extraHeaders = Text()};
    const FetchResult result = fetchPage(sent);
    EXPECT_EQ(result.body, "");
    // With no head, rawHeaders is the block of blanks kBlanks, not an empty string, and the
    // location written back into the request gets the same block.
    EXPECT_EQ(result.rawHeaders, kBlanks);
    EXPECT_EQ(sent.location, kBlanks);
    EXPECT_EQ(result.returnedCookies, "");
    // Whether the port is closed, the host holds a blank, the port is above 65535 or the scheme is
    // https, the exchange ends as kCannotConnect with status 0.
    EXPECT_EQ(result.outcome, Outcome::kCannotConnect);
    EXPECT_EQ(result.status, 0);
    // rfind from position 0 can only match at the start, so this checks that the completed text
    // begins with the Referer line.
    EXPECT_EQ(sent.extraHeaders->rfind("Referer: ", 0), 0U);  // the headers were still completed
}

// A closed port, a host with a blank, a query straight after the host with no path, port 70000,
// and https to a closed port.
INSTANTIATE_TEST_SUITE_P(Hosts, UnreachableTest,
                         testing::Values("http://127.0.0.1:PORT/closed", "http://bad host/",
                                         "http://a.example?x=1", "http://127.0.0.1:70000/",
                                         "https://127.0.0.1:PORT/"));

// The part before "@" reads either as a host and port or as user information in front of the live
// server's address; the exchange must take neither reading.
TEST_F(FetchPageTest, AddressWithAnAtGoesToNeitherHost) {
    // Read one way the host is 127.0.0.1 on port 1, read another it is the
    // live server: the exchange takes neither.
    const Text address = "http://127.0.0.1:1@127.0.0.1:" + std::to_string(server.port()) + "/p";
    EXPECT_EQ(fetchPage(address), "");
    // No recorded request means the live server, the host of the second reading, got nothing.
    EXPECT_EQ(server.requestCount(), 0U);
}

// A head with no length, then 4096-byte pieces without end; 100000 is not a multiple of 4096 (24
// pieces make 98304), so the cut falls inside the 25th piece and the body must stop at exactly the
// bound.
TEST_F(FetchPageTest, EndlessBodyStopsAtTheBound) {
    server.setHandler([](const RecordedRequest&, Reply& reply) {
        reply.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        reply.sendForever(std::string(4096, 'a'));
    });
    const FetchResult result =
        fetchPage(FetchRequest{.url = url("/"), .limits = {.maxBodyBytes = 100000}});
    EXPECT_EQ(result.body, std::string(100000, 'a'));
    // rawHeaders keeps each line with its CRLF but drops the blank line that ends the head.
    EXPECT_EQ(result.rawHeaders, "HTTP/1.1 200 OK\r\nConnection: close\r\n");
    EXPECT_EQ(result.outcome, Outcome::kBodyCut);
}

TEST_F(FetchPageTest, ResetConnectionGivesEmptyText) {
    // The server resets the connection without sending a byte, so neither head nor body arrives.
    server.setHandler([](const RecordedRequest&, Reply& reply) { reply.reset(); });
    const FetchResult result = fetchPage(FetchRequest{.url = url("/")});
    EXPECT_EQ(result.body, "");
    EXPECT_EQ(result.rawHeaders, kBlanks);
    EXPECT_EQ(result.outcome, Outcome::kConnectionLost);
    // The request went out: the reset is the server's answer to it.
    const auto requests = server.requests();
    // ASSERT, not EXPECT, so front() is never reached on an empty list.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().requestLine, "GET / HTTP/1.1");
}

// Answers that end an exchange before or while its body comes.
struct BrokenCase {
    // PrintTo shows this as the case's name in failure messages.
    const char* name;
    // Writes the answer to the request for "/"; the second argument is the server's base address.
    std::function<void(Reply&, const std::string& base)> answer;
    // Expected outcome, status and body of the FetchResult.
    Outcome outcome;
    int status;
    const char* body;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenAnswerTest : public FetchPageTest, public testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenAnswerTest, OutcomeAndWhatCame) {
    const BrokenCase& c = GetParam();
    // GetParam returns a reference into the suite's values, which live through the whole test, so
    // capturing c by reference holds; only the target "/" gets the case's answer.
    server.setHandler([&c, base = server.base()](const RecordedRequest& request, Reply& reply) {
        if (request.target == "/") c.answer(reply, base);
    });
    const FetchResult result = fetchPage(FetchRequest{.url = url("/")});
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.body, c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BrokenAnswerTest,
    testing::Values(
        BrokenCase{"ServerError",
                   [](Reply& reply, const std::string&) {
                       // A 500 that brings a body still delivers it, with status 500 and outcome
                       // kHttpError.
                       reply.send(httpResponse("HTTP/1.1 500 Internal Server Error", {}, "oops"));
                   },
                   Outcome::kHttpError, 500, "oops"},
        BrokenCase{"ResetMidBody",
                   [](Reply& reply, const std::string&) {
                       // head(100) announces 100 bytes, and only 10 follow.
                       reply.send(head(100) + "0123456789");
                       // Waiting for delivery before the reset keeps the expected body
                       // "0123456789" from depending on how fast the client reads.
                       reply.awaitDelivered();  // the client has what came
                       reply.reset();
                   },
                   Outcome::kConnectionLost, 200, "0123456789"},
        BrokenCase{"BodyShorterThanItsLength",
                   [](Reply& reply, const std::string&) { reply.send(head(100) + "0123456789"); },
                   Outcome::kConnectionLost, 200, "0123456789"},
        BrokenCase{"BrokenChunking",
                   [](Reply& reply, const std::string&) {
                       // After the five-byte chunk, "zz" stands where a chunk size belongs but is
                       // not hexadecimal, so the exchange fails keeping "abcde".
                       reply.send(
                           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "5\r\nabcde\r\nzz\r\n");
                   },
                   Outcome::kConnectionLost, 200, "abcde"},
        // The redirect's own answer came whole; the exchange ended at the next address.
        BrokenCase{"RedirectToNowhere",
                   [](Reply& reply, const std::string&) {
                       // The 302 points at a free loopback port: the client follows it, cannot
                       // connect, and the result tells of that last hop, status 0 and an empty
                       // body, not of the 302 and its "moved".
                       reply.send(httpResponse("HTTP/1.1 302 Found",
                                               {"Location: http://127.0.0.1:" +
                                                std::to_string(test::unusedLoopbackPort()) + "/"},
                                               "moved"));
                   },
                   Outcome::kCannotConnect, 0, ""}),
    caseName<BrokenCase>);

}  // namespace
}  // namespace varnel::web
