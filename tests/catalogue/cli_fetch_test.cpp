// varnel-cli fetch, run as a process: a failed exchange says why and exits 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli_run.h"
#include "tests/support/loopback_server.h"
#include "tests/support/page_site.h"
#include "tests/support/test_certificates.h"

namespace varnel::catalogue {
namespace {

using test::CliRun;
using test::runCli;

// Each case runs the tool once against its own server and checks the exit code and a piece of what
// it printed. With --json the outcome and status are printed as fields. Without it, the failure
// comes as one line on stderr, which runCli's second argument folds into `out`.
TEST(CliFetch, SaysHowTheExchangeEnded) {
    // This server presents the self-signed test certificate. The case expects "certificate
    // invalid" with status 0, so no HTTP status was read from it.
    test::LoopbackServer untrusted(
        [](const test::RecordedRequest&, test::Reply& reply) {
            reply.send(test::httpResponse("HTTP/1.1 200 OK", {}, "secret"));
        },
        {.tls = test::TestCertificates::get().selfSigned});
    test::LoopbackServer compressed;
    // The answer is labelled with a coding (br). Its case expects status 200 kept but an empty
    // body, so bytes the tool cannot decode are not printed as the page.
    compressed.script({test::httpResponse("HTTP/1.1 200 OK", {"Content-Encoding: br"}, "page")});
    test::LoopbackServer twoLengths;
    // Two Content-Length headers that disagree (4 and 5) make a "malformed answer". The status 200
    // is still reported, and the body is empty.
    twoLengths.script({"HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\npage!"});
    test::LoopbackServer looping;
    // Every answer sends the client on to /again. The case expects the tool to give up with the
    // 302 kept as the status.
    looping.script({test::httpResponse("HTTP/1.1 302 Found", {"Location: /again"}, "")});
    test::PageSite site;
    site.setPages([](const test::RecordedRequest& request) -> Text {
        return request.target == "/page" ? "hello" : "";  // "" answers 404
    });
    // A loopback port with nothing listening, so connecting fails and the status stays 0.
    const std::string dead = "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/";
    // `says` is matched as a substring, not the whole output. It therefore fixes the fields'
    // order, their two-space indent and the newlines between them.
    const struct {
        const char* name;
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {"page", "fetch " + site.base() + "page --json", 0,
         "  \"outcome\": \"answered\",\n  \"status\": 200,\n  \"body\": \"hello\","},
        {"missing page", "fetch " + site.base() + "nothing --json", 1,
         "  \"outcome\": \"HTTP error\",\n  \"status\": 404,"},
        {"nothing listening", "fetch " + dead + " --json", 1,
         "  \"outcome\": \"cannot connect\",\n  \"status\": 0,"},
        {"body only, failure on stderr", "fetch " + dead, 1,
         "fetch: cannot connect, HTTP status 0"},
        {"certificate", "fetch " + untrusted.base() + "/ --json", 1,
         "  \"outcome\": \"certificate invalid\",\n  \"status\": 0,"},
        {"certificate on stderr", "fetch " + untrusted.base() + "/", 1,
         "fetch: certificate invalid, HTTP status 0"},
        {"redirect loop", "fetch " + looping.base() + "/ --json", 1,
         "  \"outcome\": \"redirect leads nowhere\",\n  \"status\": 302,"},
        {"coding not read", "fetch " + compressed.base() + "/ --json", 1,
         "  \"outcome\": \"compressed in a way that cannot be read\",\n  \"status\": 200,\n"
         "  \"body\": \"\","},
        {"coding not read on stderr", "fetch " + compressed.base() + "/", 1,
         "fetch: compressed in a way that cannot be read, HTTP status 200"},
        {"malformed answer", "fetch " + twoLengths.base() + "/ --json", 1,
         "  \"outcome\": \"malformed answer\",\n  \"status\": 200,\n  \"body\": \"\","},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stderr is merged so the plain-text cases can find their "fetch: ..." line in `out`.
        const CliRun run = runCli(c.args, true);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    }
}

// --keyword posts the search window's form, and every argument goes as typed:
// a keyword code page 936 lacks reaches the site as its UTF-8 bytes, the
// form's few bytes percent-encoded, never as "?".
TEST(CliFetch, KeywordReachesTheSiteAsTyped) {
    // `args` is appended right after the base and a slash. The request line and body are compared
    // byte for byte with what the server recorded.
    const struct {
        const char* name;
        std::string args;  // after "fetch BASE/"; the shell takes the quotes off
        std::string requestLine;
        std::string body;
    } cases[] = {
        {"hangul", " --keyword '한국'", "POST /search.php? HTTP/1.1",
         "type=&keywords=\xED\x95\x9C\xEA\xB5\xAD"},
        {"emoji", " --keyword '😀'", "POST /search.php? HTTP/1.1",
         "type=&keywords=\xF0\x9F\x98\x80"},
        {"extension B", " --keyword '𠮷'", "POST /search.php? HTTP/1.1",
         "type=&keywords=\xF0\xA0\xAE\xB7"},
        {"with form bytes", " --keyword '한 & 😀'", "POST /search.php? HTTP/1.1",
         "type=&keywords=\xED\x95\x9C%20%26%20\xF0\x9F\x98\x80"},
        {"empty", " --keyword ''", "POST /search.php? HTTP/1.1", "type=&keywords="},
        // Without --keyword the address and the body are the caller's, as typed.
        {"post as typed", "'search.php?' --method 1 --post 'type=&keywords=红😀'",
         "POST /search.php? HTTP/1.1", "type=&keywords=\xE7\xBA\xA2\xF0\x9F\x98\x80"},
        // The request line is ASCII: the address's UTF-8 goes percent-encoded.
        {"address as typed", "'search.php?keywords=한&type=0&page=2'",
         "GET /search.php?keywords=%ED%95%9C&type=0&page=2 HTTP/1.1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server for each case, so requests() holds only that case's request.
        test::LoopbackServer site;
        // --json is needed for the "postBytes" field checked below.
        const CliRun run = runCli("fetch " + site.base() + "/" + c.args + " --json", true);
        EXPECT_EQ(run.status, 0) << run.out;
        const auto requests = site.requests();
        // Exactly one request: the form goes once, with no retry or redirect.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].requestLine, c.requestLine);
        EXPECT_EQ(requests[0].body, c.body);
        // What was sent is shown as it went.
        EXPECT_NE(run.out.find("\"postBytes\": \"" + c.body + "\""), std::string::npos) << run.out;
    }
}

// --keyword builds the form itself, so a --post or --method beside it is refused. The address
// before it must be the bare base, not a page such as search.php?. Each refusal exits 2 with the
// usage text and sends nothing to the server.
TEST(CliFetch, KeywordRefusesAFormOfItsOwnAndAnAddressThatIsNoBase) {
    for (const std::string args :
         {"--keyword x --post y", "--keyword x --method 0", "search.php? --keyword x"}) {
        SCOPED_TRACE(args);
        test::LoopbackServer site;
        const CliRun run = runCli("fetch " + site.base() + "/" + args, true);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.out.find("usage: varnel-cli fetch"), std::string::npos) << run.out;
        EXPECT_EQ(site.requestCount(), 0u);
    }
}

}  // namespace
}  // namespace varnel::catalogue
