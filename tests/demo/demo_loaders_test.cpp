// The program's loaders against the demo site through the real page request:
// each kind of page gives the rows the catalogue holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/loaders.h"
#include "catalogue/site.h"
#include "tests/support/list_recorder.h"
#include "tests/support/test_certificates.h"
#include "text/codepage.h"
#include "tools/demo-site/demo_books.h"
#include "tools/demo-site/demo_chapters.h"
#include "tools/demo-site/demo_site.h"
#include "web/fetch_page.h"
#include "web/page_client.h"
#include "web/poll_loop.h"

namespace varnel::demo {
namespace {

// Rows of five cells, as the main list's columns.
struct Recorder : test::ListRecorder {
    Recorder() : ListRecorder(5) {}
};

Text gbk(std::string_view utf8) { return utf8ToGbk(utf8); }

class DemoLoaders : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        site_ = new DemoSite();
        ASSERT_TRUE(site_->start(0));
    }
    static void TearDownTestSuite() {
        web::closeKeptConnections();  // else stopping waits for the site's keep-alive timeout
        delete site_;
        site_ = nullptr;
    }
    static Text base() { return site_->base(); }
    // The demo site as the program addresses it.
    static catalogue::Site site() { return catalogue::Site(base()); }

    // The main list's five columns for a novel as the ranking shows it.
    static std::vector<Text> mainRow(const DemoNovel& novel) {
        return {base() + "book/" + std::to_string(novel.id), gbk(novel.title),
                gbk(chapterName(novel, novel.chapters)), gbk(novel.author), novel.updated};
    }
    static std::vector<Text> searchRow(const DemoNovel& novel) {
        return {base() + "book/" + std::to_string(novel.id), gbk(novel.title), gbk(novel.author),
                "", ""};
    }
    // Page `page` of a list in the site's order, `size` rows a page.
    template <typename Make>
    static std::vector<std::vector<Text>> slice(const std::vector<const DemoNovel*>& order,
                                                int page, int size, Make make) {
        std::vector<std::vector<Text>> rows;
        for (std::size_t i = std::size_t(page - 1) * std::size_t(size);
             i < order.size() && i < std::size_t(page) * std::size_t(size); ++i) {
            rows.push_back(make(*order[i]));
        }
        return rows;
    }
    static Text searchAddress(std::string_view keyword, int page) {
        return site().searchResultAddress(Text(keyword), page);
    }

    static DemoSite* site_;
};

DemoSite* DemoLoaders::site_ = nullptr;

TEST_F(DemoLoaders, RankingPagesFillTheMainList) {
    const auto& order = rankingOrder();
    const int last = int((order.size() + kRankingPageSize - 1) / kRankingPageSize);
    // At start, by the buttons, by paging, and the old address that moved.
    const std::pair<Text, int> pages[] = {
        {site().rankingStartAddress(1), 1}, {site().rankingHomeAddress(), 1},
        {site().rankingPageAddress(2), 2},  {site().rankingPageAddress(last), last},
        {base() + "top.php?page=3", 3},
    };
    for (const auto& [address, page] : pages) {
        SCOPED_TRACE(address);
        Recorder list;
        catalogue::loadRankingList(address, site(), list);
        EXPECT_EQ(list.rows, slice(order, page, kRankingPageSize, mainRow));
        EXPECT_TRUE(list.messages.empty());
    }
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front()->title, "红楼梦");

    Recorder past;
    past.rows.push_back({"old"});
    catalogue::loadRankingList(site().rankingPageAddress(last + 1), site(), past);
    EXPECT_TRUE(past.rows.empty());
    EXPECT_TRUE(past.messages.empty());
}

TEST_F(DemoLoaders, LatestUpdatesArriveConvertedFromUtf8) {
    Recorder list;
    catalogue::loadLatestUpdates(site().latestUpdatesAddress(), site(), list);
    EXPECT_EQ(list.rows, slice(latestOrder(), 1, kLatestPageSize, mainRow));
}

TEST_F(DemoLoaders, SearchByPostThenPageByGet) {
    // As the search window does it: POST the form, then GET further pages.
    Recorder list;
    catalogue::searchByTitle("红楼", site(), list);
    ASSERT_EQ(list.rows.size(), 1u);
    EXPECT_EQ(list.rows[0], searchRow(demoNovels().front()));

    const std::string keyword = "记";
    const auto found = searchTitles(keyword);
    const int last = int((found.size() + kSearchPageSize - 1) / kSearchPageSize);
    ASSERT_GE(last, 2);
    for (const int n : {1, 2, last}) {
        Recorder paged;
        catalogue::loadSearchPage(searchAddress(keyword, n), site(), paged);
        EXPECT_EQ(paged.rows, slice(found, n, kSearchPageSize, searchRow)) << n;
        EXPECT_TRUE(paged.messages.empty());
    }
}

// As the windows load: one page after another on one client and its loop,
// which keeps the site's connections for the next page.
TEST_F(DemoLoaders, CatalogueLoadsPagesOneAfterAnother) {
    web::PollLoop loop;
    web::PageClient client(loop);
    catalogue::Catalogue catalogue(site(), client, loop);
    const auto load = [&](catalogue::ListPage page, Recorder& list) {
        bool done = false;
        const auto underWay = catalogue.load(std::move(page), list, [&done] { done = true; });
        loop.runUntil([&done] { return done; });
        return done;
    };
    for (const int page : {1, 2}) {
        Recorder list;
        ASSERT_TRUE(load(catalogue::rankingPage(site().rankingPageAddress(page)), list));
        EXPECT_EQ(list.rows, slice(rankingOrder(), page, kRankingPageSize, mainRow)) << page;
    }
    Recorder latest;
    ASSERT_TRUE(load(catalogue::latestUpdatesPage(site().latestUpdatesAddress()), latest));
    EXPECT_EQ(latest.rows, slice(latestOrder(), 1, kLatestPageSize, mainRow));

    Recorder found;
    ASSERT_TRUE(load(catalogue::searchForm(site(), "红楼"), found));
    EXPECT_EQ(found.rows, std::vector<std::vector<Text>>{searchRow(demoNovels().front())});
    const auto titles = searchTitles("记");
    Recorder paged;
    ASSERT_TRUE(load(catalogue::searchResultPage(searchAddress("记", 2)), paged));
    EXPECT_EQ(paged.rows, slice(titles, 2, kSearchPageSize, searchRow));
    for (const Recorder* list : {&latest, &found, &paged}) EXPECT_TRUE(list->failures.empty());
}

// The site reads back every keyword as typed, by POST and in a result address;
// its result page says which keyword it searched for.
TEST_F(DemoLoaders, KeywordsReachTheSiteAsTyped) {
    const struct {
        const char* typed;
        const char* echoed;  // as the page shows it, HTML-escaped
    } cases[] = {{"C++", "C++"},
                 {"100%", "100%"},
                 {"a&type=1", "a&amp;type=1"},
                 {"#1 a", "#1 a"},
                 {"红楼+", "红楼+"}};
    for (const auto& c : cases) {
        const Text echo = gbk(std::string("书名含“") + c.echoed + "”");
        const Text posted = web::fetchPage({.url = site().searchFormAddress(),
                                            .method = web::Method::kPost,
                                            .postText = catalogue::Site::searchFormBody(c.typed)})
                                .body;
        EXPECT_NE(posted.find(echo), Text::npos) << c.typed;
        const Text paged = web::fetchPage(searchAddress(c.typed, 1));
        EXPECT_NE(paged.find(echo), Text::npos) << c.typed;
    }
}

TEST_F(DemoLoaders, EmptySearchPagesShowTheMessage) {
    // Page 0 ("上一页" on page 1), past the end, and a title nobody wrote.
    for (const Text& address :
         {searchAddress("记", 0), searchAddress("记", 99), searchAddress("不存在的书", 1)}) {
        Recorder list;
        list.rows.push_back({"old"});
        catalogue::loadSearchPage(address, site(), list);
        EXPECT_TRUE(list.rows.empty()) << address;
        EXPECT_EQ(list.messageTexts(), std::vector<Text>{catalogue::kNoNovelFoundMessage})
            << address;
    }
    Recorder kept;
    kept.rows.push_back({"old"});
    catalogue::searchByTitle("", site(), kept);
    EXPECT_EQ(kept.rows.size(), 1u);
    EXPECT_EQ(kept.messages.size(), 1u);
}

// The demo site served over https, with a certificate of the tests' own
// authority, which the page request is told to trust.
TEST(DemoLoadersOverHttps, ListsAndSearchesAsOverHttp) {
    const test::TestCertificates& certificates = test::TestCertificates::get();
    DemoSite secure("127.0.0.1", DemoTls{.certificateFile = certificates.loopback.certificate,
                                         .keyFile = certificates.loopback.key});
    ASSERT_TRUE(secure.start(0));
    ASSERT_EQ(secure.base().rfind("https://127.0.0.1:", 0), 0u);
    const catalogue::FetchPolicy policy{.caFile = certificates.caFile};

    const catalogue::Site site(secure.base());
    for (const int page : {1, 2}) {
        Recorder list;
        catalogue::loadPage(catalogue::rankingPage(site.rankingPageAddress(page)), site, list,
                            policy);
        ASSERT_EQ(list.rows.size(), std::size_t(kRankingPageSize)) << page;
        EXPECT_EQ(list.rows[0][0].rfind(secure.base() + "book/", 0), 0u);
        EXPECT_TRUE(list.failures.empty());
    }
    Recorder found;
    catalogue::loadPage(catalogue::searchForm(site, "红楼"), site, found, policy);
    ASSERT_EQ(found.rows.size(), 1u);
    EXPECT_EQ(found.rows[0][1], gbk(demoNovels().front().title));

    web::closeKeptConnections();  // else stopping waits for the site's keep-alive timeout
}

TEST(DemoSiteTls, UnusableCertificateDoesNotStart) {
    DemoSite site("127.0.0.1", DemoTls{.certificateFile = "/nonexistent.pem",
                                       .keyFile = "/nonexistent-key.pem"});
    EXPECT_FALSE(site.start(0));
}

TEST_F(DemoLoaders, TheCookieStoreCarriesTheVisitorCookie) {
    // The site greets a returning visitor, known by the cookie it set on the first visit.
    web::fetchPage(base());
    const Text again = web::fetchPage(base());
    EXPECT_NE(again.find(gbk("欢迎回来")), Text::npos);
}

}  // namespace
}  // namespace varnel::demo
