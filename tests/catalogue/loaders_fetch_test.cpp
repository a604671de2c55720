// The three fetching loaders against a site on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
        // The search form: rows linking into this site for one keyword, a page
        // without rows for any other.
        server_.Post("/search.php", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            posted_.push_back(req.target + " " + req.body);
            const bool found = req.body == "type=&keywords=" + kKeywordUtf8;
            res.set_content(replaceAll(gbkPage(found ? "search.html" : "ranking.html"),
                                       kFixtureSite.base(), base_),
                            "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only ends a server that is already running.
        while (!server_.is_running()) std::this_thread::yield();
        base_ = "http://127.0.0.1:" + std::to_string(port_) + "/";
        site_ = Site(base_);
    }
    void TearDown() override {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    std::vector<std::string> posted() {
        std::lock_guard lock(mutex_);
        return posted_;
    }

    // "苍" in UTF-8.
    static inline const std::string kKeywordUtf8 = "\xE8\x8B\x8D";

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    Text base_;
    // The test server's own addresses; the rows link into kFixtureSite.
    Site site_{""};
    std::mutex mutex_;
    std::vector<std::string> posted_;  // target and body of each form posted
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
    loadSearchPage(site_.searchResultAddress(utf8ToGbk("苍"), 1), kFixtureSite, search);
    EXPECT_EQ(search.rows.size(), 3u);
    EXPECT_TRUE(search.messages.empty());
}

TEST_F(FetchingLoaders, SearchByTitlePostsTheFormAndKeepsRowsWhenNoneFound) {
    Recorder list;
    list.rows = {{"old row"}};
    searchByTitle(utf8ToGbk("苍"), site_, list);
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(toUtf8Rows(list.rows)[0],
              (std::vector<std::string>{base_ + "book/1024", "斗破苍穹", "天蚕土豆"}));
    EXPECT_TRUE(list.messages.empty());

    // The answer lists nothing: the rows of the last search stay.
    searchByTitle(utf8ToGbk("无"), site_, list);
    EXPECT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(list.messages.size(), 1u);
    EXPECT_EQ(posted(), (std::vector<std::string>{"/search.php? type=&keywords=" + kKeywordUtf8,
                                                  "/search.php? type=&keywords=\xE6\x97\xA0"}));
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
    loadRankingList(site_.rankingStartAddress(1), kFixtureSite, ranking);
    EXPECT_TRUE(ranking.rows.empty());
    EXPECT_TRUE(ranking.messages.empty());
}

}  // namespace
}  // namespace varnel::catalogue
