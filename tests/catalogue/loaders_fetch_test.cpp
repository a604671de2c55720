// The three fetching loaders against a site on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <thread>

#include "catalogue/loaders.h"
#include "fixture.h"
#include "recorder.h"
#include "text/codepage.h"

namespace varnel::catalogue {
namespace {

using testing::fixturePage;
using testing::kFixtureSite;
using testing::readFixtureUtf8;
using testing::Recorder;
using testing::toUtf8Rows;

// A fixture as the site sends it in code page 936.
Text gbkPage(const std::string& name) {
    return replaceAll(fixturePage(name), "charset=utf-8", "charset=gbk");
}

class FetchingLoaders : public ::testing::Test {
protected:
    void SetUp() override {
        // Pages in code page 936, except the latest updates, sent in UTF-8 as
        // the site's newer pages are.
        server_.Get("/click_top.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(gbkPage("ranking.html"), "text/html");
        });
        server_.Get("/last_update.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(readFixtureUtf8("latest.html"), "text/html");
        });
        server_.Get("/search.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(gbkPage("search.html"), "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only ends a server that is already running.
        while (!server_.is_running()) std::this_thread::yield();
        base_ = "http://127.0.0.1:" + std::to_string(port_) + "/";
    }
    void TearDown() override {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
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
    thread_.join();
    Recorder ranking;
    ranking.rows = {{"old row"}};
    loadRankingList(base_ + "click_top.php?1&page=1", kFixtureSite, ranking);
    EXPECT_TRUE(ranking.rows.empty());
    EXPECT_TRUE(ranking.messages.empty());
}

}  // namespace
}  // namespace varnel::catalogue
