// varnel-cli rows, run as a process on saved fixture pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "fixture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/page_site.h"

namespace varnel::catalogue {
namespace {

using test::CliRun;
using test::runCli;

// VARNEL_CATALOGUE_FIXTURES must be defined as a string when this is compiled; it is the folder of
// the saved pages.
std::string fixturePath(const std::string& name) {
    return std::string(VARNEL_CATALOGUE_FIXTURES) + "/" + name;
}

// One JSON array per row, one row per line. The link is made absolute against --site-base, and
// entities such as &amp; stay as the page wrote them. The spaces around " 11-05 08:30 " and the
// capitals of BOOK/9 are kept too.
TEST(CliRows, PrintsRankingRowsFromUtf8Page) {
    const CliRun run =
        runCli("rows ranking " + fixturePath("ranking.html") + " --site-base http://novels.test/");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "[\"http://novels.test/book/1024\",\"斗破苍穹\",\"第一千章 大结局\",\"天蚕土豆\","
              "\"2012-07-20\"]\n"
              "[\"http://novels.test/book/77\",\"三国&amp;水浒\",\"第五回 &quot;桃园&quot;\","
              "\"罗贯中\",\" 11-05 08:30 \"]\n"
              "[\"http://novels.test/BOOK/9\",\"大写标签\",\"第一章\",\"佚名\",\"10-01\"]\n");
}

// fixturePage turns the UTF-8 fixture into code page 936, and the label is changed to match. The
// tool must therefore decode by the page's own charset; it still prints UTF-8. The file is written
// in binary so the bytes go as they are. --site-base may come before the path.
TEST(CliRows, PrintsSearchRowsFromCodePage936Page) {
    const std::string path = ::testing::TempDir() + "/varnel_search_gbk.html";
    {
        std::ofstream out(path, std::ios::binary);
        out << replaceAll(test::fixturePage("search.html"), "charset=utf-8", "charset=gbk");
    }
    const CliRun run = runCli("rows search --site-base http://novels.test/ " + path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "[\"http://novels.test/book/1024\",\"斗破苍穹\",\"天蚕土豆\"]\n"
              "[\"http://novels.test/book/5\",\"苍穹之下\",\"某某\"]\n"
              "[\"http://novels.test/book/8\",\"仙逆·苍穹&lt;外传&gt;\",\"耳根\"]\n");
    std::remove(path.c_str());
}

// A page whose markup moved: no rows, and where each row pattern stops.
TEST(CliRows, ExplainsWhereTheRowPatternsStop) {
    // The fixture stays in UTF-8 here. Renaming the class Span2 to Span9 breaks the ranking row
    // pattern at that point, so no row matches.
    const std::string path = ::testing::TempDir() + "/varnel_moved_markup.html";
    {
        std::ofstream out(path, std::ios::binary);
        out << replaceAll(test::readFixtureUtf8("ranking.html"), "Span2", "Span9");
    }
    const CliRun run =
        runCli("rows ranking " + path + " --site-base http://novels.test/ --explain");
    std::remove(path.c_str());
    EXPECT_EQ(run.status, 0);
    // No rows is not a failure: the status is 0, and the explanation is on stdout, since stderr is
    // dropped.
    const std::string expected =
        "no rows; how far each row pattern gets on this page:\n"
        "ranking row pattern: matches ";
    EXPECT_EQ(run.out.substr(0, expected.size()), expected);
    // Newlines and tabs of the pattern and page are shown escaped, so each excerpt stays on one
    // line. <<HERE>> marks the byte where the match stopped, between "Span" and "9".
    EXPECT_NE(run.out.find("  expected: 2\">\\n\\t\\t\\t<a href=\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  page at line 8, byte "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("<span class=\"Span<<HERE>>9\">\\n"), std::string::npos) << run.out;
    // The search pattern gets no further than its first characters here.
    EXPECT_NE(run.out.find("search row pattern: matches "), std::string::npos) << run.out;

    // With rows there is nothing to explain.
    const CliRun rows = runCli("rows ranking " + fixturePath("ranking.html") +
                               " --site-base http://novels.test/ --explain");
    // Exactly three newlines: the three rows and no explanation, since rows were found.
    EXPECT_EQ(std::count(rows.out.begin(), rows.out.end(), '\n'), 3);
}

// The server answers the fixture only to a GET of /click_top.php. Anything else gets an empty
// page, which PageSite answers with 404.
TEST(CliRows, FetchesAnAddress) {
    test::PageSite server;
    server.setContentType("text/html; charset=utf-8");
    server.setPages([](const test::RecordedRequest& request) -> Text {
        // The query is cut off so the check holds for the address's "?1&page=1".
        const std::string path = request.target.substr(0, request.target.find('?'));
        if (request.method != "GET" || path != "/click_top.php") return {};
        return test::readFixtureUtf8("ranking.html");
    });
    // Single quotes keep the shell from reading the address's & as sending the command to the
    // background.
    const CliRun run = runCli("rows ranking '" + server.base() +
                              "click_top.php?1&page=1' --site-base http://novels.test/");
    server.stop();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3);
    // rfind at position 0 returning 0 means the output starts with the first fixture row.
    EXPECT_EQ(run.out.rfind("[\"http://novels.test/book/1024\",\"斗破苍穹\",", 0), 0u);
}

// As the loaders do: an error page, or a redirect that leads nowhere, lists
// no row, whatever rows its markup holds, and the command fails.
TEST(CliRows, FailedRequestListsNothing) {
    // Every answer carries a page with rows or a broken framing. Each must give status 1 and
    // nothing on stdout; the reason goes to stderr, which is dropped here.
    const Text page = test::readFixtureUtf8("ranking.html");
    const struct {
        const char* name;
        std::string answer;
    } cases[] = {
        {"not found", test::httpResponse("HTTP/1.1 404 Not Found", {}, page)},
        {"server error", test::httpResponse("HTTP/1.1 500 Internal Server Error", {}, page)},
        {"redirect loop", test::httpResponse("HTTP/1.1 302 Found", {"Location: /again"}, page)},
        {"coding not read", test::httpResponse("HTTP/1.1 200 OK", {"Content-Encoding: br"}, page)},
        {"length beside chunked",
         test::httpResponse("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, "0\r\n\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LoopbackServer server;
        server.script({c.answer});
        const CliRun run = runCli("rows ranking '" + server.base() +
                                  "/click_top.php?1&page=1' --site-base http://novels.test/");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
    }
}

// An address goes to the site as typed, keyword and all, and a page cut short
// names it so.
TEST(CliRows, AddressGoesAsTyped) {
    test::LoopbackServer server;
    // The head announces a 1000-byte body, but only "<html>" follows before the server is done, so
    // the page ends short.
    server.script({test::gbkPageHead("HTTP/1.1 200 OK", 1000) + "<html>"});
    // The keyword holds Hangul and an emoji, not encoded, as a user would type it.
    const std::string address = server.base() + "/search.php?keywords=한😀&type=0&page=1";
    const CliRun run =
        runCli("rows search '" + address + "' --site-base http://novels.test/", true);
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(server.requestCount(), 1u);
    // In ASCII on the request line.
    EXPECT_EQ(server.requests()[0].target,
              "/search.php?keywords=%ED%95%9C%F0%9F%98%80&type=0&page=1");
    // The failure quotes the address as typed, not percent-encoded, after "rows: ".
    EXPECT_NE(run.out.find("rows: " + address + ": cut short"), std::string::npos) << run.out;
}

TEST(CliRows, PageWithoutRowsPrintsNothing) {
    for (const char* kind : {"latest", "search"}) {
        const CliRun run = runCli(std::string("rows ") + kind + " " + fixturePath("search.html") +
                                  " --site-base http://other.test/");
        EXPECT_EQ(run.status, 0) << kind;
        EXPECT_EQ(run.out, "") << kind;
    }
}

// The cases are: no kind, no --site-base, a kind the tool lacks, an extra argument, and
// --site-base with no value. Each exits 2 with nothing on stdout.
TEST(CliRows, UsageErrorsExitTwo) {
    const std::string page = fixturePath("ranking.html");
    const std::vector<std::string> cases = {
        "rows",
        "rows ranking " + page,
        "rows chart " + page + " --site-base http://a/",
        "rows ranking " + page + " extra --site-base http://a/",
        "rows ranking " + page + " --site-base",
    };
    for (const std::string& args : cases) {
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(run.out, "") << args;
    }
}

}  // namespace
}  // namespace varnel::catalogue
