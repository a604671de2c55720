#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "tests/support/loopback_server.h"
#include "text/codepage.h"
#include "web/fetch_page.h"
#include "web/fetch_settings.h"

namespace varnel::web {
namespace {

using namespace std::chrono_literals;
using test::httpResponse;
using test::LoopbackServer;
using test::RecordedRequest;
using test::Reply;

const Text kBlanks(5000, ' ');

class FetchPageTest : public testing::Test {
protected:
    void SetUp() override {
        FetchLimits limits;
        limits.connectTimeout = 2s;
        limits.receiveTimeout = 300ms;
        limits.maxRepeats = 3;
        setFetchLimits(limits);
        clearCookieStore();
    }
    void TearDown() override { setFetchLimits(FetchLimits{}); }

    Text url(std::string_view path) const { return server.base() + std::string(path); }
    RecordedRequest only() const {
        const auto requests = server.requests();
        EXPECT_EQ(requests.size(), 1U);
        return requests.empty() ? RecordedRequest{} : requests.front();
    }

    LoopbackServer server;
};

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(FetchPageTest, PlainGetSendsExactlyTheDefaultHeaders) {
    server.script({httpResponse("HTTP/1.1 200 OK", {}, "hello")});
    const Text address = url("/click_top.php?1&page=2.html");
    Text extra;
    Text raw;
    EXPECT_EQ(fetchPage(address, 0, nullptr, nullptr, nullptr, &extra, nullptr, false, nullptr,
                        nullptr, &raw),
              "hello");
    const RecordedRequest request = only();
    EXPECT_EQ(request.requestLine, "GET /click_top.php?1&page=2.html HTTP/1.1");
    EXPECT_EQ(extra, "Referer: " + address +
                         "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                         "Content-Type: application/x-www-form-urlencoded");
    EXPECT_EQ(sorted(request.headerLines),
              sorted({"Host: 127.0.0.1:" + std::to_string(server.port()),
                      std::string("User-Agent: ") + kDefaultUserAgent, "Referer: " + address,
                      "Accept: */*", "Accept-Language: zh-cn",
                      "Content-Type: application/x-www-form-urlencoded"}));
    EXPECT_EQ(request.body, "");
    EXPECT_EQ(raw, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n");
}

struct MethodCase {
    const char* name;
    int method;
    Bytes postText;
    Bytes postBytes;
    const char* verb;
    Bytes sentBody;
    const char* contentLength;  // "" when the line must be absent
};

class FetchMethodTest : public FetchPageTest, public testing::WithParamInterface<MethodCase> {};

TEST_P(FetchMethodTest, VerbAndBody) {
    const MethodCase& c = GetParam();
    const Text postText = c.postText;
    Bytes postBytes = c.postBytes;
    fetchPage(url("/search.php?"), c.method, &postText, nullptr, nullptr, nullptr, nullptr, false,
              &postBytes);
    const RecordedRequest request = only();
    EXPECT_EQ(request.requestLine, std::string(c.verb) + " /search.php? HTTP/1.1");
    EXPECT_EQ(request.body, c.sentBody);
    EXPECT_EQ(request.header("Content-Length"), c.contentLength);
    EXPECT_EQ(request.headerCount("Expect"), 0);
    EXPECT_EQ(request.headerCount("Content-Type"), 1);
    EXPECT_EQ(request.headerCount("Accept"), 1);
    EXPECT_EQ(postBytes, c.method != 0 && c.postBytes.empty() ? c.postText : c.postBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, FetchMethodTest,
    testing::Values(MethodCase{"PostFromText", 1, "type=&keywords=abc", "", "POST",
                               "type=&keywords=abc", "18"},
                    MethodCase{"PostBytesWinOverText", 1, "ignored", Bytes("a\0b", 3), "POST",
                               Bytes("a\0b", 3), "3"},
                    MethodCase{"EmptyPost", 1, "", "", "POST", "", "0"},
                    MethodCase{"Method2IsGetWithBody", 2, "x=1", "", "GET", "x=1", "3"},
                    MethodCase{"Method0SendsNoBody", 0, "x=1", "", "GET", "", ""},
                    MethodCase{"Method2WithEmptyBodySendsNone", 2, "", "", "GET", "", ""},
                    MethodCase{"LargePostWithoutExpect", 1, Bytes(2 << 20, 'k'), "", "POST",
                               Bytes(2 << 20, 'k'), "2097152"}),
    [](const auto& row) { return std::string(row.param.name); });

struct WireHeaderCase {
    const char* name;
    const char* extraHeaders;
    const char* agentOnWire;
    const char* checkedName;  // a header that must appear exactly once
};

class FetchHeaderTest : public FetchPageTest, public testing::WithParamInterface<WireHeaderCase> {};

TEST_P(FetchHeaderTest, OneLinePerHeaderAndNoInjection) {
    Text extra = GetParam().extraHeaders;
    fetchPage(url("/"), 0, nullptr, nullptr, nullptr, &extra);
    const RecordedRequest request = only();
    EXPECT_EQ(request.headerCount("User-Agent"), 1);
    EXPECT_EQ(request.header("User-Agent"), GetParam().agentOnWire);
    EXPECT_EQ(request.headerCount(GetParam().checkedName), 1);
    EXPECT_EQ(request.headerCount("Injected"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Agent, FetchHeaderTest,
    testing::Values(
        WireHeaderCase{"OwnAgentLineAndAccept", "user-agent: Foo\r\nAccept: a/b", "Foo", "Accept"},
        // The agent is everything after the first colon: "User-Agent:\r\nY: z".
        WireHeaderCase{"AgentValueWithCrLfStaysOneLine", "X: User-Agent:\r\nY: z",
                       "User-Agent:  Y: z", "Y"},
        WireHeaderCase{"LoneLfInsideALine", "X-A: 1\nInjected: yes", kDefaultUserAgent, "X-A"},
        WireHeaderCase{"LoneCrInsideALine", "X-A: 1\rInjected: yes", kDefaultUserAgent, "X-A"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FetchPageTest, RequestTargetGoesOutAsIsExceptUnsafeBytes) {
    const Text utf8 = "\xE5\xB0\x8F\xE8\xAF\xB4";
    fetchPage(url("/search.php?keywords=a&b " + utf8 + "&type=0&page=2#top"));
    fetchPage(url("/x\r\nInjected: 1"));
    fetchPage(url("/odd/%zz\\{|}^`\"<>[]'?q=%&x=#a#b"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[2].requestLine, "GET /odd/%zz\\{|}^`\"<>[]'?q=%&x=#a#b HTTP/1.1");
    EXPECT_EQ(requests[0].requestLine,
              "GET /search.php?keywords=a&b%20" + utf8 + "&type=0&page=2#top HTTP/1.1");
    EXPECT_EQ(requests[1].requestLine, "GET /x%0D%0AInjected:%201 HTTP/1.1");
    EXPECT_EQ(requests[1].headerCount("Injected"), 0);
}

TEST_F(FetchPageTest, Moved301IsRepeatedAtTheSamePathWhenNotFollowed) {
    server.script(
        {httpResponse("HTTP/1.1 301 Moved Permanently", {"Location: " + server.base()}, "first"),
         httpResponse("HTTP/1.1 200 OK", {}, "final")});
    const Text address = url("/p/q.html");
    Text extra;
    Text location;
    Text raw;
    EXPECT_EQ(fetchPage(address, 0, nullptr, nullptr, nullptr, &extra, &location, true, nullptr,
                        nullptr, &raw),
              "final");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[1].requestLine, "GET /p/q.html HTTP/1.1");
    // The repeated request carries the lines of the first: its Referer names the first address.
    EXPECT_EQ(requests[1].header("Referer"), address);
    EXPECT_EQ(requests[1].headerCount("Referer"), 1);
    EXPECT_EQ(raw, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n");
    EXPECT_EQ(location, raw);  // no Location in the last answer: it takes the raw block
}

class NotRepeatedTest : public FetchPageTest, public testing::WithParamInterface<const char*> {};

TEST_P(NotRepeatedTest, OtherStatusLinesReturnTheirBody) {
    server.script({httpResponse(GetParam(), {"Location: " + url("/elsewhere")}, "moved body")});
    Text location;
    EXPECT_EQ(fetchPage(url("/p"), 0, nullptr, nullptr, nullptr, nullptr, &location, true),
              "moved body");
    EXPECT_EQ(server.requestCount(), 1U);
    EXPECT_EQ(location, url("/elsewhere"));
}

INSTANTIATE_TEST_SUITE_P(StatusLines, NotRepeatedTest,
                         testing::Values("HTTP/1.1 302 Found", "HTTP/1.0 301 Moved Permanently",
                                         "HTTP/1.1 301 Permanently Moved",
                                         "HTTP/1.1 404 Not Found"));

TEST_F(FetchPageTest, EndlessMovedChainIsCutAtTheBound) {
    server.script(
        {httpResponse("HTTP/1.1 301 Moved Permanently", {"Location: " + server.base()}, "loop")});
    Text location;
    EXPECT_EQ(fetchPage(url("/p"), 0, nullptr, nullptr, nullptr, nullptr, &location, true), "loop");
    EXPECT_EQ(server.requestCount(), 4U);  // the first request and three repetitions
    EXPECT_EQ(location, server.base());
}

TEST_F(FetchPageTest, AutomaticRedirectEndsInTheFinalBlock) {
    server.script(
        {httpResponse("HTTP/1.1 302 Found", {"Location: next.html", "Set-Cookie: r=1"}, ""),
         httpResponse("HTTP/1.1 200 OK", {"Set-Cookie: s=1; path=/"}, "done")});
    Text raw;
    Text cookies;
    EXPECT_EQ(fetchPage(url("/dir/page.html"), 0, nullptr, nullptr, &cookies, nullptr, nullptr,
                        false, nullptr, nullptr, &raw),
              "done");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[1].requestLine, "GET /dir/next.html HTTP/1.1");
    EXPECT_EQ(raw,
              "HTTP/1.1 200 OK\r\nSet-Cookie: s=1; path=/\r\nContent-Length: 4\r\n"
              "Connection: close\r\n");
    EXPECT_EQ(cookies, "s=1");
}

TEST_F(FetchPageTest, AutomaticMoved301IsFollowedByTheClient) {
    server.script({httpResponse("HTTP/1.1 301 Moved Permanently", {"Location: /new"}, ""),
                   httpResponse("HTTP/1.1 200 OK", {}, "new page")});
    const Text post = "a=1";
    EXPECT_EQ(fetchPage(url("/old"), 1, &post), "new page");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].requestLine, "POST /old HTTP/1.1");
    EXPECT_EQ(requests[1].requestLine, "GET /new HTTP/1.1");  // like the browser: POST becomes GET
    EXPECT_EQ(requests[1].body, "");
}

TEST_F(FetchPageTest, AutomaticRedirectsAreBounded) {
    FetchLimits limits = fetchLimits();
    limits.maxRedirects = 2;
    setFetchLimits(limits);
    server.script({httpResponse("HTTP/1.1 302 Found", {"Location: /again"}, "still moving")});
    EXPECT_EQ(fetchPage(url("/")), "still moving");
    EXPECT_EQ(server.requestCount(), 3U);
}

TEST_F(FetchPageTest, InterimBlockIsDropped) {
    server.script(
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n"
         "Connection: close\r\n\r\nok"});
    Text raw;
    EXPECT_EQ(fetchPage(url("/"), 0, nullptr, nullptr, nullptr, nullptr, nullptr, false, nullptr,
                        nullptr, &raw),
              "ok");
    EXPECT_EQ(raw, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n");
}

TEST_F(FetchPageTest, CookieStoreIsKeptAcrossCallsAndBypassedWithCookieText) {
    server.script({httpResponse("HTTP/1.1 200 OK", {"Set-Cookie: a=1; path=/"}, ""),
                   httpResponse("HTTP/1.1 200 OK", {}, ""),
                   httpResponse("HTTP/1.1 200 OK", {"Set-Cookie: b=2; path=/"}, ""),
                   httpResponse("HTTP/1.1 200 OK", {}, "")});
    fetchPage(url("/1"));
    fetchPage(url("/2"));
    Text cookieText = "x=9";
    Text returned;
    fetchPage(url("/3"), 0, nullptr, &cookieText, &returned);
    fetchPage(url("/4"));
    Text empty;
    fetchPage(url("/5"), 0, nullptr, &empty);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5U);
    EXPECT_EQ(requests[0].headerCount("Cookie"), 0);
    EXPECT_EQ(requests[1].header("Cookie"), "a=1");
    EXPECT_EQ(requests[2].headerCount("Cookie"), 1);  // only the caller's text
    EXPECT_EQ(requests[2].header("Cookie"), "x=9");
    EXPECT_EQ(cookieText, "b=2; x=9");
    EXPECT_EQ(returned, "b=2");
    EXPECT_EQ(requests[3].header("Cookie"), "a=1");  // b=2 never entered the store
    EXPECT_EQ(requests[4].headerCount("Cookie"), 0);
}

TEST_F(FetchPageTest, Utf8PageIsConvertedAndZeroByteEndsTheText) {
    server.script(
        {httpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=UTF-8"}, "<p>小说</p>"),
         httpResponse("HTTP/1.1 200 OK", {}, Bytes("ab\0cd", 5))});
    EXPECT_EQ(fetchPage(url("/u")), "<p>" + utf8ToGbk("小说") + "</p>");
    EXPECT_EQ(fetchPage(url("/z")), "ab");
}

TEST_F(FetchPageTest, OversizedHeaderBlockBecomesBlanks) {
    server.script(
        {httpResponse("HTTP/1.1 200 OK",
                      {"Set-Cookie: a=1; path=/", "X-Big: " + std::string(6000, 'b')}, "body")});
    Text raw;
    Text location;
    Text cookies = "stale";
    EXPECT_EQ(fetchPage(url("/"), 0, nullptr, nullptr, &cookies, nullptr, &location, false, nullptr,
                        nullptr, &raw),
              "body");
    EXPECT_EQ(raw, kBlanks);
    EXPECT_EQ(location, kBlanks);
    EXPECT_EQ(cookies, "");
}

TEST_F(FetchPageTest, ProxyServesTheHttpSchemeOnly) {
    const Text proxy = "127.0.0.1:" + std::to_string(server.port());
    server.script({httpResponse("HTTP/1.1 200 OK", {}, "via proxy")});
    EXPECT_EQ(fetchPage("http://a.example/p?q=1", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                        false, nullptr, &proxy),
              "via proxy");
    const RecordedRequest request = only();
    EXPECT_EQ(request.requestLine, "GET http://a.example/p?q=1 HTTP/1.1");
    EXPECT_EQ(request.header("Host"), "a.example");
    EXPECT_EQ(request.headerCount("Proxy-Connection"), 0);

    const Text secure = "https://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/";
    EXPECT_EQ(
        fetchPage(secure, 0, nullptr, nullptr, nullptr, nullptr, nullptr, false, nullptr, &proxy),
        "");
    EXPECT_EQ(server.requestCount(), 1U);
}

TEST_F(FetchPageTest, EnvironmentProxyIsIgnored) {
    const std::string dead = "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort());
    ::setenv("http_proxy", dead.c_str(), 1);
    ::setenv("all_proxy", dead.c_str(), 1);
    server.script({httpResponse("HTTP/1.1 200 OK", {}, "direct")});
    const Text body = fetchPage(url("/"));
    ::unsetenv("http_proxy");
    ::unsetenv("all_proxy");
    EXPECT_EQ(body, "direct");
}

class UnreachableTest : public FetchPageTest, public testing::WithParamInterface<const char*> {};

TEST_P(UnreachableTest, EmptyTextAndBlankHeaders) {
    Text address = GetParam();
    const std::size_t portAt = address.find("PORT");
    if (portAt != Text::npos)
        address.replace(portAt, 4, std::to_string(test::unusedLoopbackPort()));
    Text extra;
    Text location;
    Text raw;
    Text cookies = "stale";
    EXPECT_EQ(fetchPage(address, 0, nullptr, nullptr, &cookies, &extra, &location, false, nullptr,
                        nullptr, &raw),
              "");
    EXPECT_EQ(raw, kBlanks);
    EXPECT_EQ(location, kBlanks);
    EXPECT_EQ(cookies, "");
    EXPECT_EQ(extra.rfind("Referer: ", 0), 0U);  // the headers were still completed
}

INSTANTIATE_TEST_SUITE_P(Hosts, UnreachableTest,
                         testing::Values("http://127.0.0.1:PORT/closed", "http://bad host/",
                                         "http://a.example?x=1", "http://127.0.0.1:0/",
                                         "http://127.0.0.1:70000/", "https://127.0.0.1:PORT/"));

TEST_F(FetchPageTest, StalledServerIsGivenUp) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    server.setHandler([finished](const RecordedRequest&, Reply& reply) {
        reply.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
        reply.stall(20s);
        *finished = true;
    });
    EXPECT_EQ(fetchPage(url("/")), "partial");  // what was read stays the body
    EXPECT_FALSE(*finished);
}

TEST_F(FetchPageTest, SilentServerGivesEmptyText) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    server.setHandler([finished](const RecordedRequest&, Reply& reply) {
        reply.stall(20s);
        *finished = true;
    });
    Text raw;
    EXPECT_EQ(fetchPage(url("/"), 0, nullptr, nullptr, nullptr, nullptr, nullptr, false, nullptr,
                        nullptr, &raw),
              "");
    EXPECT_EQ(raw, kBlanks);
    EXPECT_FALSE(*finished);
}

TEST_F(FetchPageTest, EndlessBodyStopsAtTheBound) {
    FetchLimits limits = fetchLimits();
    limits.maxBodyBytes = 100000;
    setFetchLimits(limits);
    server.setHandler([](const RecordedRequest&, Reply& reply) {
        reply.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        reply.sendForever(std::string(4096, 'a'));
    });
    Text raw;
    const Text body = fetchPage(url("/"), 0, nullptr, nullptr, nullptr, nullptr, nullptr, false,
                                nullptr, nullptr, &raw);
    EXPECT_EQ(body, std::string(100000, 'a'));
    EXPECT_EQ(raw, "HTTP/1.1 200 OK\r\nConnection: close\r\n");
}

TEST_F(FetchPageTest, ResetConnectionGivesEmptyText) {
    server.setHandler([](const RecordedRequest&, Reply& reply) { reply.reset(); });
    Text raw;
    EXPECT_EQ(fetchPage(url("/"), 0, nullptr, nullptr, nullptr, nullptr, nullptr, false, nullptr,
                        nullptr, &raw),
              "");
    EXPECT_EQ(raw, kBlanks);
}

}  // namespace
}  // namespace varnel::web
