// The three fetching loaders against a site on 127.0.0.1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/loaders.h"
#include "fixture.h"
#include "tests/support/list_recorder.h"
#include "tests/support/page_site.h"
#include "text/codepage.h"

namespace varnel::catalogue {
namespace {

using test::fixturePage;
using test::kFixtureSite;
using test::readFixtureUtf8;
using test::toUtf8Rows;
using Recorder = test::ListRecorder;

// A fixture as the site sends it in code page 936.
Text gbkPage(const std::string& name) {
    return replaceAll(fixturePage(name), "charset=utf-8", "charset=gbk");
}

class FetchingLoaders : public ::testing::Test {
protected:
    void SetUp() override {
        // Pages in code page 936, except the latest updates, sent in UTF-8 as
        // the site's newer pages are; the header names no charset.
        server_.setContentType("text/html");
        server_.setPages([this](const test::RecordedRequest& request) -> Text {
            const std::string path = request.target.substr(0, request.target.find('?'));
            if (request.method == "POST") {
                // The search form: rows linking into this site for one
                // keyword, a page without rows for any other.
                if (path != "/search.php") return {};
                const bool found = request.body == "type=&keywords=" + kKeywordUtf8;
                return replaceAll(gbkPage(found ? "search.html" : "ranking.html"),
                                  kFixtureSite.base(), base_);
            }
            if (path == "/click_top.php") return gbkPage("ranking.html");
            if (path == "/last_update.php") return readFixtureUtf8("latest.html");
            if (path == "/search.php") return gbkPage("search.html");
            return {};
        });
        base_ = server_.base();
        site_ = Site(base_);
    }

    // Target and body of each form posted.
    std::vector<std::string> posted() const {
        std::vector<std::string> forms;
        for (const test::RecordedRequest& request : server_.requests())
            if (request.method == "POST") forms.push_back(request.target + " " + request.body);
        return forms;
    }

    // "苍" in UTF-8.
    static inline const std::string kKeywordUtf8 = "\xE8\x8B\x8D";

    test::PageSite server_;
    Text base_;
    // The test server's own addresses; the rows link into kFixtureSite.
    Site site_{""};
};

TEST_F(FetchingLoaders, FillTheListsFromFetchedPages) {
    Recorder ranking;
    loadRankingList(site_.rankingHomeAddress(), kFixtureSite, ranking);
    ASSERT_EQ(ranking.rows.size(), 3u);
    EXPECT_EQ(gbkToUtf8(ranking.rows[0][1]), "斗破苍穹");

    Recorder latest;
    loadLatestUpdates(site_.latestUpdatesAddress(), kFixtureSite, latest);
    ASSERT_EQ(latest.rows.size(), 2u);
    EXPECT_EQ(toUtf8Rows(latest.rows)[1][2], "第一千零一章 江湖");

    Recorder search;
    loadSearchPage(site_.searchResultAddress("苍", 1), kFixtureSite, search);
    EXPECT_EQ(search.rows.size(), 3u);
    EXPECT_TRUE(search.messages.empty());
}

TEST_F(FetchingLoaders, SearchByTitlePostsTheFormAndKeepsRowsWhenNoneFound) {
    Recorder list;
    list.rows = {{"old row"}};
    searchByTitle("苍", site_, list);
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(toUtf8Rows(list.rows)[0],
              (std::vector<std::string>{base_ + "book/1024", "斗破苍穹", "天蚕土豆"}));
    EXPECT_TRUE(list.messages.empty());

    // The answer lists nothing: the rows of the last search stay.
    searchByTitle("无", site_, list);
    EXPECT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(list.messages.size(), 1u);
    EXPECT_EQ(posted(), (std::vector<std::string>{"/search.php? type=&keywords=" + kKeywordUtf8,
                                                  "/search.php? type=&keywords=\xE6\x97\xA0"}));
}

// What reaches the site for a keyword, by POST and in a result address. The
// request line is ASCII: the UTF-8 of the keyword goes there percent-encoded,
// and in the form as it is.
TEST_F(FetchingLoaders, KeywordBytesReachTheSiteAsBuilt) {
    const struct {
        std::string typedUtf8;
        std::string sent;
        std::string inTheTarget;
    } cases[] = {{"C++", "C%2B%2B", "C%2B%2B"},
                 {"100%", "100%25", "100%25"},
                 {"a&type=1", "a%26type%3D1", "a%26type%3D1"},
                 {"#x y", "%23x%20y", "%23x%20y"},
                 {"\x01\x7F", "%01%7F", "%01%7F"},
                 {"苍/:@~", kKeywordUtf8 + "/:@~", "%E8%8B%8D/:@~"}};
    for (const auto& c : cases) {
        server_.clearRequests();
        Recorder list;
        searchByTitle(c.typedUtf8, site_, list);
        loadSearchPage(site_.searchResultAddress(c.typedUtf8, 3), kFixtureSite, list);
        const auto requests = server_.requests();
        ASSERT_EQ(requests.size(), 2u) << c.typedUtf8;
        EXPECT_EQ(requests[0].body, "type=&keywords=" + c.sent) << c.typedUtf8;
        EXPECT_EQ(requests[1].target, "/search.php?keywords=" + c.inTheTarget + "&type=0&page=3")
            << c.typedUtf8;
    }
}

// A failed request is told, not listed as a page without rows (the kinds of
// failure are in loaders_failure_test.cpp).
TEST_F(FetchingLoaders, FailedRequestIsToldNotListed) {
    Recorder search;
    search.rows = {{"old row"}};
    loadSearchPage(base_ + "no-such-page", kFixtureSite, search);
    EXPECT_TRUE(search.rows.empty());
    EXPECT_TRUE(search.messages.empty());
    ASSERT_EQ(search.failures.size(), 1u);
    EXPECT_EQ(search.failures[0].kind, FailureKind::kHttpError);
    EXPECT_EQ(search.failures[0].status, 404);
    EXPECT_EQ(search.failures[0].address, base_ + "no-such-page");

    server_.stop();
    Recorder ranking;
    ranking.rows = {{"old row"}};
    loadRankingList(site_.rankingStartAddress(1), kFixtureSite, ranking);
    EXPECT_TRUE(ranking.rows.empty());
    EXPECT_TRUE(ranking.messages.empty());
    ASSERT_EQ(ranking.failures.size(), 1u);
    EXPECT_EQ(ranking.failures[0].kind, FailureKind::kCannotConnect);
}

// A site base that is an IPv6 literal: every address built from it is asked
// for, and the rows that link into it are listed.
TEST(Ipv6SiteBase, PagesAreFetchedAndListed) {
    if (!test::ipv6LoopbackAvailable()) GTEST_SKIP() << "::1 cannot be listened on here";
    test::PageSite server(test::Loopback::kIpv6);
    const Site site(server.base());
    Recorder ranking;
    loadRankingList(site.rankingHomeAddress(), site, ranking);
    ASSERT_EQ(ranking.rows.size(), 3u);
    EXPECT_TRUE(ranking.rows[0][0].starts_with(server.base() + "book/"));
    Recorder search;
    searchByTitle("\xE8\x8B\x8D", site, search);
    loadSearchPage(site.searchResultAddress("\xE8\x8B\x8D", 2), site, search);
    EXPECT_EQ(search.rows.size(), 2u);
    EXPECT_TRUE(search.failures.empty());
    EXPECT_EQ(server.targets(),
              (std::vector<std::string>{"/click_top.php?1&page=1.html", "/search.php?",
                                        "/search.php?keywords=%E8%8B%8D&type=0&page=2"}));
}

}  // namespace
}  // namespace varnel::catalogue
