// What the fetching loaders make of a site that is down, answers an error,
// breaks off mid-page, falls silent or trickles: the failure is told, never
// shown as a page without rows.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/loaders.h"
#include "tests/support/list_recorder.h"
#include "tests/support/loopback_server.h"
#include "tests/support/page_site.h"
#include "tests/support/test_certificates.h"
#include "text/codepage.h"

namespace varnel::catalogue {
namespace {

using namespace std::chrono_literals;
using test::firstRows;
using test::gbkPageHead;
using test::Reply;

enum class Loader { kRanking, kSearchPage, kSearchForm };

struct FailureCase {
    const char* name;
    Loader loader;
    // How the site answers, given the page of 3 rows it would have sent.
    std::function<void(const Text& page, Reply&)> answer;  // empty: nobody listens
    std::size_t rows;                                      // rows in the list afterwards
    bool failed;                                           // a failure was told
    FailureKind kind = FailureKind::kCannotConnect;
    int status = 0;
    std::size_t maxBody = 0;  // the body bound, when not the program's
    bool beforeFirstRow = false;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class LoadFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LoadFailures, AreToldNotListedAsEmpty) {
    const FailureCase& c = GetParam();
    // Silence ends a transfer after a short while here, not 30 s.
    FetchPolicy policy;
    policy.limits.slowWindow = 300ms;
    if (c.maxBody > 0) policy.limits.maxBodyBytes = c.maxBody;

    std::unique_ptr<test::LoopbackServer> server;
    Text base = "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/";
    if (c.answer) {
        server = std::make_unique<test::LoopbackServer>();
        base = server->base() + "/";
        const bool search = c.loader != Loader::kRanking;
        const Text page = search ? test::searchPageText(base, test::searchRows("s", 3))
                                 : test::rankingPageText(base, test::rankingRows("r", 3));
        server->setHandler(
            [&c, page](const test::RecordedRequest&, Reply& reply) { c.answer(page, reply); });
    }
    const Site site(base);
    test::ListRecorder list;
    list.rows = {{"old row"}};
    const ListPage page = c.loader == Loader::kRanking ? rankingPage(site.rankingPageAddress(3))
                          : c.loader == Loader::kSearchPage
                              ? searchResultPage(site.searchResultAddress("abc", 2))
                              : searchForm(site, "abc");
    loadPage(page, site, list, policy);
    EXPECT_EQ(list.rows.size(), c.rows);
    // Never the search's "nothing found": that would blame the user's query.
    EXPECT_TRUE(list.messages.empty());
    ASSERT_EQ(list.failures.size(), c.failed ? 1u : 0u);
    if (!c.failed) return;
    EXPECT_EQ(list.failures[0].kind, c.kind);
    EXPECT_EQ(list.failures[0].status, c.status);
    EXPECT_EQ(list.failures[0].beforeFirstRow, c.beforeFirstRow);
    EXPECT_EQ(list.failures[0].address.rfind(base, 0), 0u) << list.failures[0].address;
}

const auto kNobody = nullptr;
void whole(const Text& page, Reply& reply) {
    reply.send(gbkPageHead("HTTP/1.1 200 OK", page.size()) + page);
}
void error500(const Text& page, Reply& reply) {
    reply.send(gbkPageHead("HTTP/1.1 500 Internal Server Error", page.size()) + page);
}
// The reset comes once the rows are with the client, so they are listed
// however soon it reads them.
void resetAfterTwoRows(const Text& page, Reply& reply) {
    reply.send(gbkPageHead("HTTP/1.1 200 OK", page.size()) + firstRows(page, 2));
    EXPECT_TRUE(reply.awaitDelivered());
    reply.reset();
}
void closeAfterTwoRows(const Text& page, Reply& reply) {
    reply.send(gbkPageHead("HTTP/1.1 200 OK", page.size()) + firstRows(page, 2));
}
void silentAfterTwoRows(const Text& page, Reply& reply) {
    reply.send(gbkPageHead("HTTP/1.1 200 OK", page.size()) + firstRows(page, 2));
    reply.stall(5s);
}
void resetBeforeTheRows(const Text& page, Reply& reply) {
    reply.send(gbkPageHead("HTTP/1.1 200 OK", page.size()) + firstRows(page, 0));
    reply.reset();
}
void noAnswer(const Text&, Reply& reply) { reply.stall(5s); }
void closeWithoutAnswer(const Text&, Reply&) {}
void redirectLoop(const Text&, Reply& reply) {
    reply.send(test::httpResponse("HTTP/1.1 302 Found", {"Location: /again"}, ""));
}
void redirectWithoutLocation(const Text&, Reply& reply) {
    reply.send(test::httpResponse("HTTP/1.1 303 See Other", {}, ""));
}
void interimOnly(const Text&, Reply& reply) { reply.send("HTTP/1.1 100 Continue\r\n\r\n"); }
void brotli(const Text& page, Reply& reply) {
    reply.send(test::httpResponse(
        "HTTP/1.1 200 OK", {"Content-Type: text/html; charset=gbk", "Content-Encoding: br"}, page));
}
void twoLengths(const Text& page, Reply& reply) {
    reply.send("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gbk\r\nContent-Length: " +
               std::to_string(page.size()) + "\r\n" + "Content-Length: " +
               std::to_string(page.size() + 1) + "\r\nConnection: close\r\n\r\n" + page);
}
// The page in UTF-8 behind a byte order mark, labelled GBK all the same.
void utf8MarkedUnderAGbkLabel(const Text& page, Reply& reply) {
    reply.send(test::httpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=gbk"},
                                  "\xEF\xBB\xBF" + gbkToUtf8(page)));
}
void noRows(const Text&, Reply& reply) {
    const Text page = "<html><body>no rows past the last page</body></html>";
    reply.send(gbkPageHead("HTTP/1.1 200 OK", page.size()) + page);
}

INSTANTIATE_TEST_SUITE_P(
    Loaders, LoadFailures,
    ::testing::Values(
        FailureCase{"RankingWhole", Loader::kRanking, whole, 3, false},
        // The main list shows the page asked for: empty, and says why.
        FailureCase{"RankingNobodyListens", Loader::kRanking, kNobody, 0, true,
                    FailureKind::kCannotConnect},
        FailureCase{"RankingError500ListsNoRows", Loader::kRanking, error500, 0, true,
                    FailureKind::kHttpError, 500},
        FailureCase{"RankingResetMidPage", Loader::kRanking, resetAfterTwoRows, 2, true,
                    FailureKind::kCutShort, 200},
        FailureCase{"RankingClosedMidPage", Loader::kRanking, closeAfterTwoRows, 2, true,
                    FailureKind::kCutShort, 200},
        FailureCase{"RankingSilentMidPage", Loader::kRanking, silentAfterTwoRows, 2, true,
                    FailureKind::kCutShort, 200},
        // Two rows and a half fit under this bound.
        FailureCase{"RankingPastTheSizeBound", Loader::kRanking, whole, 2, true,
                    FailureKind::kTooLarge, 200, 900},
        FailureCase{"RankingNoAnswer", Loader::kRanking, noAnswer, 0, true, FailureKind::kNoAnswer},
        FailureCase{"RankingClosedWithoutAnswer", Loader::kRanking, closeWithoutAnswer, 0, true,
                    FailureKind::kNoAnswer},
        // Cut before any row: nothing listed, so the page failed.
        FailureCase{"RankingResetBeforeTheRows", Loader::kRanking, resetBeforeTheRows, 0, true,
                    FailureKind::kCutShort, 200, 0, true},
        // Past the last page: an empty list and nothing told.
        FailureCase{"RankingPageWithoutRows", Loader::kRanking, noRows, 0, false},
        // A result page asked for by address shows that page:
        // empty, and says why.
        FailureCase{"SearchPageNobodyListens", Loader::kSearchPage, kNobody, 0, true,
                    FailureKind::kCannotConnect},
        FailureCase{"SearchPageError500", Loader::kSearchPage, error500, 0, true,
                    FailureKind::kHttpError, 500},
        FailureCase{"SearchPageResetMidPage", Loader::kSearchPage, resetAfterTwoRows, 2, true,
                    FailureKind::kCutShort, 200},
        // The answer to a search keeps the rows the user had.
        FailureCase{"SearchFormError500", Loader::kSearchForm, error500, 1, true,
                    FailureKind::kHttpError, 500},
        FailureCase{"SearchFormResetBeforeTheRows", Loader::kSearchForm, resetBeforeTheRows, 1,
                    true, FailureKind::kCutShort, 200, 0, true},
        FailureCase{"SearchFormNoAnswer", Loader::kSearchForm, noAnswer, 1, true,
                    FailureKind::kNoAnswer},
        // A redirect that leads nowhere is no page, empty or not.
        FailureCase{"RankingRedirectLoop", Loader::kRanking, redirectLoop, 0, true,
                    FailureKind::kBadRedirect, 302},
        FailureCase{"SearchFormRedirectWithoutLocation", Loader::kSearchForm,
                    redirectWithoutLocation, 1, true, FailureKind::kBadRedirect, 303},
        FailureCase{"RankingInterimBlockOnly", Loader::kRanking, interimOnly, 0, true,
                    FailureKind::kNoAnswer},
        // A page that cannot be read right is no page, never an empty one.
        FailureCase{"RankingCodingNotRead", Loader::kRanking, brotli, 0, true,
                    FailureKind::kBadCoding, 200},
        FailureCase{"SearchFormCodingNotRead", Loader::kSearchForm, brotli, 1, true,
                    FailureKind::kBadCoding, 200},
        FailureCase{"SearchFormTwoLengths", Loader::kSearchForm, twoLengths, 1, true,
                    FailureKind::kMalformed, 200},
        FailureCase{"RankingUtf8MarkOutweighsTheLabel", Loader::kRanking, utf8MarkedUnderAGbkLabel,
                    3, false}),
    [](const auto& row) { return std::string(row.param.name); });

// A site whose certificate fails the check: told as such, for the main list
// and for the search, which keeps its rows.
TEST(LoadCertificate, IsToldAsAnInvalidCertificate) {
    test::LoopbackServer server(
        [](const test::RecordedRequest&, Reply& reply) {
            reply.send(test::httpResponse("HTTP/1.1 200 OK", {}, ""));
        },
        {.tls = test::TestCertificates::get().selfSigned});
    const Site site(server.base() + "/");
    for (const bool search : {false, true}) {
        test::ListRecorder list;
        list.rows = {{"old row"}};
        if (search) {
            searchByTitle("abc", site, list);
        } else {
            loadRankingList(site.rankingHomeAddress(), site, list);
        }
        EXPECT_EQ(list.rows.size(), search ? 1U : 0U);
        ASSERT_EQ(list.failures.size(), 1U) << search;
        EXPECT_EQ(list.failures[0].kind, FailureKind::kBadCertificate);
        EXPECT_EQ(list.failures[0].status, 0);
    }
    EXPECT_EQ(server.requestCount(), 0U);
}

}  // namespace
}  // namespace varnel::catalogue
