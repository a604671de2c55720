// The three fetching loaders against a site on 127.0.0.1.
#include <gtest/gtest.h>

#include <string>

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
        server_.setPages([](const test::RecordedRequest& request) -> Text {
            const std::string path = request.target.substr(0, request.target.find('?'));
            if (request.method != "GET") return {};
            if (path == "/click_top.php") return gbkPage("ranking.html");
            if (path == "/last_update.php") return readFixtureUtf8("latest.html");
            if (path == "/search.php") return gbkPage("search.html");
            return {};
        });
        base_ = server_.base();
    }

    test::PageSite server_;
    Text base_;
};

TEST_F(FetchingLoaders, FillTheListsFromFetchedPages) {
    Recorder ranking;
    loadRankingList(base_ + "click_top.php?1&page=1.html", kFixtureSite, ranking);
    ASSERT_EQ(ranking.rows.size(), 3u);
    EXPECT_EQ(gbkToUtf8(ranking.rows[0][1]), "斗破苍穹");

    Recorder latest;
    loadLatestUpdates(base_ + "last_update.php?1&page=1.html", kFixtureSite, latest);
    ASSERT_EQ(latest.rows.size(), 2u);
    EXPECT_EQ(toUtf8Rows(latest.rows)[1][2], "第一千零一章 江湖");

    Recorder search;
    loadSearchPage(base_ + "search.php?keywords=%E8%8B%8D&type=0&page=1", kFixtureSite, search);
    EXPECT_EQ(search.rows.size(), 3u);
    EXPECT_TRUE(search.messages.empty());
}

TEST_F(FetchingLoaders, FailedRequestListsNothing) {
    Recorder search;
    search.rows = {{"old row"}};
    loadSearchPage(base_ + "no-such-page", kFixtureSite, search);
    EXPECT_TRUE(search.rows.empty());
    EXPECT_EQ(search.messages.size(), 1u);

    server_.stop();
    Recorder ranking;
    ranking.rows = {{"old row"}};
    loadRankingList(base_ + "click_top.php?1&page=1", kFixtureSite, ranking);
    EXPECT_TRUE(ranking.rows.empty());
    EXPECT_TRUE(ranking.messages.empty());
}

}  // namespace
}  // namespace varnel::catalogue
