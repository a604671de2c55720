// The demo site spoken to directly: status codes, charsets, rows per page,
// redirect, cookie, refusals, and the catalogue behind it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "text/codepage.h"
#include "text/text.h"
#include "tools/demo-site/demo_books.h"
#include "tools/demo-site/demo_chapters.h"
#include "tools/demo-site/demo_form.h"
#include "tools/demo-site/demo_pages.h"
#include "tools/demo-site/demo_site.h"

namespace varnel::demo {
namespace {

// Counts occurrences that do not overlap, because each search resumes just past the last hit: "aa"
// in "aaaa" counts 2.
int countOf(std::string_view text, std::string_view sub) {
    int n = 0;
    for (std::size_t at = text.find(sub); at != std::string_view::npos;
         at = text.find(sub, at + sub.size())) {
        ++n;
    }
    return n;
}

// One row of a ranking or latest-updates page, one of a search page.
constexpr std::string_view kRankingRowMark = "\t\t<span class=\"Span2\">\n";
// One search row is counted per highlight opening.
constexpr std::string_view kSearchRowMark = "<font color=\"green\"><strong>";

// Worked numbers: with 205 novels at 30 a page, lastPage is (205 + 29) / 30 = 7 and lastPageRows
// is 205 − 6 × 30 = 25.
int total() { return int(demoNovels().size()); }
int lastPage(int pageSize) { return (total() + pageSize - 1) / pageSize; }
int lastPageRows(int pageSize) { return total() - (lastPage(pageSize) - 1) * pageSize; }

// Titles holding the keyword, counted here without the site's own search.
int titlesWith(const std::string& keyword) {
    // Each title adds 1 when it contains the keyword, compared as UTF-8 bytes, independent of the
    // site's own search.
    int n = 0;
    for (const DemoNovel& novel : demoNovels()) n += novel.title.find(keyword) != std::string::npos;
    return n;
}

// Opens a blocking TCP connection to the loopback address and returns -1 if connect fails.
int connectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    // A five-second receive timeout keeps recv from blocking the test for good if the server sends
    // less than the loop expects.
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// Sends raw bytes on a connection and returns the one answer that comes back.
std::string exchangeOn(int fd, std::string_view request) {
    std::string reply;
    if (fd < 0 || send(fd, request.data(), request.size(), 0) != ssize_t(request.size()))
        return reply;
    char buffer[4096];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        reply.append(buffer, size_t(n));
        const std::size_t end = reply.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        const std::size_t length = reply.find("Content-Length: ");
        const std::size_t body =
            length < end ? std::stoul(reply.substr(length + 16)) : std::size_t{0};
        // Reading stops after exactly one response, so a connection the server keeps open does not
        // block until the timeout.
        if (reply.size() >= end + 4 + body) break;
    }
    return reply;
}

// The same on a connection of its own (the server may keep it open after).
std::string rawExchange(int port, std::string_view request) {
    // A failed connect gives -1, which exchangeOn answers with an empty reply, and the close is
    // skipped.
    const int fd = connectTo(port);
    std::string reply = exchangeOn(fd, request);
    if (fd >= 0) close(fd);
    return reply;
}

class DemoSiteTest : public ::testing::Test {
protected:
    // Port 0 lets the site pick a free port. One site serves every test in the suite.
    static void SetUpTestSuite() {
        site_ = new DemoSite();
        ASSERT_TRUE(site_->start(0));
    }
    static void TearDownTestSuite() {
        delete site_;
        site_ = nullptr;
    }

    static httplib::Client client() {
        httplib::Client c("127.0.0.1", site_->port());
        c.set_url_encode(false);  // the program sends keyword bytes as they are
        return c;
    }
    static std::string base() { return site_->base(); }
    static std::string gbk(std::string_view utf8) { return utf8ToGbk(utf8); }

    static DemoSite* site_;
};

DemoSite* DemoSiteTest::site_ = nullptr;

TEST_F(DemoSiteTest, ListensOnLoopbackWithAFreePort) {
    EXPECT_GT(site_->port(), 0);
    // The base is the loopback address with the chosen port and a trailing slash.
    EXPECT_EQ(base(), "http://127.0.0.1:" + std::to_string(site_->port()) + "/");
    // The port is taken now: a second site on it must fail, not share it.
    DemoSite second;
    EXPECT_FALSE(second.start(site_->port()));
}

// A reader paging through the ranking pays for one connection, as on the site.
TEST_F(DemoSiteTest, KeepsTheConnectionForTheNextPages) {
    const int fd = connectTo(site_->port());
    ASSERT_GE(fd, 0);
    // Ten requests on one socket: each answer must start with a 200 status line and must not carry
    // "Connection: close", or the next exchange on the same fd would fail.
    for (int page = 1; page <= 10; ++page) {
        SCOPED_TRACE(page);
        const std::string answer =
            exchangeOn(fd, "GET /click_top.php?1&page=" + std::to_string(page) +
                               ".html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0U);
        EXPECT_EQ(countOf(answer, "Connection: close"), 0);
    }
    close(fd);
}

TEST(DemoSiteLifecycle, StopsAndStartsAgainAndServesTheSameBytes) {
    DemoSite a;
    ASSERT_TRUE(a.start(0));
    const std::string baseA = a.base();
    const auto first = httplib::Client("127.0.0.1", a.port()).Get("/click_top.php?1&page=2.html");
    ASSERT_TRUE(first);
    a.stop();
    // A stopped site reports port 0.
    EXPECT_EQ(a.port(), 0);

    DemoSite b;
    ASSERT_TRUE(b.start(0));
    const auto second = httplib::Client("127.0.0.1", b.port()).Get("/click_top.php?1&page=2.html");
    ASSERT_TRUE(second);
    // Same contents on every run: only the base in the links differs.
    EXPECT_EQ(replaceAll(first->body, baseA, "BASE"), replaceAll(second->body, b.base(), "BASE"));

    ASSERT_TRUE(a.start(0));  // a stopped site starts again
    EXPECT_TRUE(httplib::Client("127.0.0.1", a.port()).Get("/"));
}

TEST(DemoCatalogue, HoldsEnoughClassicsAllInCodePage936) {
    const auto& novels = demoNovels();
    EXPECT_GE(novels.size(), 200u);
    std::set<std::string> titles;
    for (const DemoNovel& novel : novels) {
        SCOPED_TRACE(novel.title);
        // insert reports false for a title already in the set, so each title must be unique.
        EXPECT_TRUE(titles.insert(novel.title).second) << "title twice";
        // The author must be at least two UTF-16 units long after decoding the UTF-8.
        EXPECT_GE(toUtf16(novel.author, CodePage::kUtf8).size(), 2u);
        EXPECT_GE(novel.chapters, 1);
        // A character code page 936 lacks would come back as "?".
        for (const std::string& text :
             {novel.title, novel.author, chapterName(novel, novel.chapters),
              chapterName(novel, 1)}) {
            // Converting to code page 936 and back must give the same UTF-8 string.
            EXPECT_EQ(gbkToUtf8(utf8ToGbk(text)), text);
        }
    }
    const DemoNovel* first = findNovel(novels.front().id);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->title, "红楼梦");
    EXPECT_EQ(first->author, "曹雪芹");
    // Asking for one past the last novel's id must find nothing.
    EXPECT_EQ(findNovel(novels.back().id + 1), nullptr);
}

TEST(DemoCatalogue, NamesChaptersInChineseNumerals) {
    // Zero shows as 零 only where a place is skipped: 101 is 一百零一 and 1010 is 一千零一十. Ten alone is
    // 十, but inside a larger number it takes its digit, as in 110, 一百一十.
    const std::pair<int, const char*> cases[] = {
        {1, "一"},          {10, "十"},
        {11, "十一"},       {20, "二十"},
        {101, "一百零一"},  {110, "一百一十"},
        {120, "一百二十"},  {1010, "一千零一十"},
        {1001, "一千零一"}, {9999, "九千九百九十九"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(chineseNumber(n), text) << n;
    const DemoNovel& dream = demoNovels().front();
    // A chapter name starts with 第, the numeral and 回, followed by a space.
    EXPECT_EQ(chapterName(dream, 120).rfind("第一百二十回 ", 0), 0u);
}

TEST(DemoRequests, ReadsPageNumbersAndFormsLikeTheSite) {
    // Accepted forms are digits alone or digits followed by ".html", and leading zeros are fine
    // ("007" gives 7). A sign, ".htm", trailing junk, an empty string, or a value too large for
    // the parse all give 0.
    const std::pair<const char*, int> pages[] = {
        {"1", 1},          {"1.html", 1}, {"12.html", 12}, {"0", 0},     {"", 0},
        {"-1", 0},         {"abc", 0},    {"2x", 0},       {".html", 0}, {"1.htm", 0},
        {"9999999999", 0}, {"+3", 0},     {"007", 7},
    };
    for (const auto& [text, page] : pages) EXPECT_EQ(parsePageNumber(text), page) << text;

    // Form parsing decodes %XX in either case and "+" as a space. A key without "=" gets an empty
    // value, a repeated key keeps its last value, and a malformed escape such as "%zz" or a
    // cut-off "%4" stays as written.
    const auto form = parseForm("type=&keywords=%E7%BA%A2+%e6%a5%bc&x&page=1&page=2&bad=%zz%4");
    EXPECT_EQ(form.at("type"), "");
    EXPECT_EQ(form.at("keywords"), "红 楼");
    EXPECT_EQ(form.at("x"), "");
    EXPECT_EQ(form.at("page"), "2");  // the later one wins
    EXPECT_EQ(form.at("bad"), "%zz%4");
    // Non-ASCII bytes, the space and "&" are encoded with upper-case hex; ASCII letters pass
    // through.
    EXPECT_EQ(percentEncode("红a b&"), "%E7%BA%A2a%20b%26");
}

struct ListCase {
    const char* name;
    std::string target;
    int rows;
};

class RankingPages : public DemoSiteTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(RankingPages, HoldThirtyRowsAPageInGbk) {
    // client() builds a fresh client for each call, with URL encoding off.
    const auto res = client().Get(GetParam().target);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=gbk");
    EXPECT_NE(
        res->body.find("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">"),
        std::string::npos);
    // A lower-case "utf-8" in a gbk page would make the program convert it.
    EXPECT_EQ(res->body.find("utf-8"), std::string::npos);
    EXPECT_EQ(countOf(res->body, kRankingRowMark), GetParam().rows);
    EXPECT_NE(res->body.find("</html>"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Demo, RankingPages,
    ::testing::Values(
        ListCase{"FirstPageAsAtStart", "/click_top.php?1&page=1", 30},
        ListCase{"FirstPageAsTheButton", "/click_top.php?1&page=1.html", 30},
        ListCase{"SecondPage", "/click_top.php?1&page=2.html", 30},
        ListCase{"WithoutPageNumber", "/click_top.php?1", 30},
        ListCase{"LastPagePartial",
                 "/click_top.php?1&page=" + std::to_string(lastPage(kRankingPageSize)) + ".html",
                 lastPageRows(kRankingPageSize)},
        ListCase{
            "PastTheEnd",
            "/click_top.php?1&page=" + std::to_string(lastPage(kRankingPageSize) + 1) + ".html", 0},
        ListCase{"PageZero", "/click_top.php?1&page=0.html", 0},
        ListCase{"NegativePage", "/click_top.php?1&page=-1.html", 0},
        ListCase{"NonsensePage", "/click_top.php?1&page=abc", 0},
        ListCase{"HugePage", "/click_top.php?1&page=99999999999999999999.html", 0},
        ListCase{"EmptyPage", "/click_top.php?1&page=", 0}),
    [](const auto& row) { return std::string(row.param.name); });

// Walks every ranking page and collects novel ids in the order shown. The total must equal the
// catalogue size, no id may repeat, and clicks must never rise from one row to the next.
TEST_F(DemoSiteTest, RankingListsEveryNovelOnceMostClickedFirst) {
    std::vector<int> ids;
    for (int page = 1; page <= lastPage(kRankingPageSize); ++page) {
        const auto res = client().Get("/click_top.php?1&page=" + std::to_string(page) + ".html");
        ASSERT_TRUE(res);
        for (std::size_t at = res->body.find("<span class=\"Span1\"><a href=\"" + base() + "book/");
             at != std::string::npos;
             at = res->body.find("<span class=\"Span1\"><a href=\"" + base() + "book/", at + 1)) {
            // 29 is the length of the prefix up to and including `href="`. Skipping it, the base
            // and "book/" leaves the id digits, and stoi stops at the following "/".
            ids.push_back(std::stoi(res->body.substr(at + 29 + base().size() + 5)));
        }
    }
    ASSERT_EQ(int(ids.size()), total());
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(ids.front(), demoNovels().front().id);
    for (std::size_t i = 1; i < ids.size(); ++i) {
        EXPECT_GE(findNovel(ids[i - 1])->clicks, findNovel(ids[i])->clicks);
    }

    // The first row as the program's pattern sees it, byte for byte.
    const DemoNovel& dream = demoNovels().front();
    const std::string chapter = gbk(chapterName(dream, dream.chapters));
    // The first ranking row is built in full: tabs, line feeds and the two copies of the latest
    // chapter name must all be exactly where the row pattern expects them.
    const std::string row = "<a href=\"" + base() + "book/1001/\" \n\t\t>\n\t\t" + gbk("红楼梦") +
                            "</a></span>\n\t\t<span class=\"Span2\">\n\t\t\t<a href=\"" + base() +
                            "book/1001/120/\" title=\"" + chapter + "\" \n\t\t\t>\n\t\t" + chapter +
                            "\t\t\t</a></span>\n\t\t<span class=\"Span3\">" + gbk("曹雪芹") +
                            "</span>\n\t\t<span class=\"Span3\">" + dream.updated + "</span>\n";
    const auto res = client().Get("/click_top.php?1&page=1");
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find(row), std::string::npos);
}

TEST_F(DemoSiteTest, LatestUpdatesComeInUtf8NewestFirst) {
    const auto res = client().Get("/last_update.php?1&page=1.html");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // The program looks for "utf-8" in the first 499 bytes of the body.
    const std::size_t mark = res->body.find("utf-8");
    ASSERT_NE(mark, std::string::npos);
    // "utf-8" is five bytes long, so the mark must begin before byte 494 for all of it to fall
    // within the first 499.
    EXPECT_LT(mark, 499u - 5u);
    EXPECT_EQ(countOf(res->body, kRankingRowMark), kLatestPageSize);
    // Decoding the body as UTF-8 must not produce U+FFFD, so every byte sequence in it is valid.
    EXPECT_EQ(toUtf16(res->body, CodePage::kUtf8).find(u'\uFFFD'), std::u16string::npos);

    // "9999" starts above any real date string. Update times compare as strings, and newest-first
    // means each one is at most the one before it.
    std::string lastTime = "9999";
    for (int i = 0; i < kLatestPageSize; ++i) {
        const DemoNovel& novel = *latestOrder()[std::size_t(i)];
        // This page is UTF-8, so titles are searched for as they are, with no code page 936
        // conversion.
        const std::size_t at = res->body.find("\n\t\t" + novel.title + "</a></span>");
        ASSERT_NE(at, std::string::npos) << novel.title;
        EXPECT_LE(novel.updated, lastTime);
        lastTime = novel.updated;
        // Link text and title attribute name the same chapter.
        const std::string chapter = chapterName(novel, novel.chapters);
        EXPECT_NE(res->body.find(
                      "title=\"" + chapter + "\" \n\t\t\t>\n\t\t" + chapter + "\t\t\t</a>", at),
                  std::string::npos)
            << novel.title;
    }
}

struct SearchCase {
    const char* name;
    bool post;
    std::string targetOrBody;
    int rows;
};

class SearchPages : public DemoSiteTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchPages, FindTitlesTenAPage) {
    const SearchCase& c = GetParam();
    // POST cases go to "/search.php?" as an urlencoded form, and GET cases use their target as the
    // full path and query.
    const auto res =
        c.post ? client().Post("/search.php?", c.targetOrBody, "application/x-www-form-urlencoded")
               : client().Get(c.targetOrBody);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=gbk");
    EXPECT_EQ(res->body.find("utf-8"), std::string::npos);
    EXPECT_EQ(countOf(res->body, kSearchRowMark), c.rows);
    // Every result row holds exactly one author link, so that count must match the row count as
    // well.
    EXPECT_EQ(countOf(res->body, "\n\t <span>" + gbk("作者：") + "<a href=\"" + base() + "author/"),
              c.rows);
}

const std::string kJi = "记";
// kJi percent-encoded. GetLastPage sends this form, while the other cases send the raw bytes.
const std::string kJiEncoded = "%E8%AE%B0";

// Worked numbers for GetLastPage: with 23 matching titles the last page is (23 + 9) / 10 = 3,
// holding 23 − 2 × 10 = 3 rows, and GetPastTheEnd asks for page 4.
INSTANTIATE_TEST_SUITE_P(
    Demo, SearchPages,
    ::testing::Values(
        SearchCase{"PostRawUtf8", true, "type=&keywords=红楼", 1},
        SearchCase{"PostPercentEncoded", true, "type=&keywords=%E7%BA%A2%E6%A5%BC", 1},
        SearchCase{"PostEmptyKeyword", true, "type=&keywords=", 0},
        SearchCase{"PostNoMatch", true, "type=&keywords=不存在的书", 0},
        SearchCase{"PostFirstPageOfMany", true, "type=&keywords=" + kJi, 10},
        SearchCase{"GetRawUtf8", false, "/search.php?keywords=红楼&type=0&page=1", 1},
        SearchCase{"GetPercentEncoded", false,
                   "/search.php?keywords=%E7%BA%A2%E6%A5%BC&type=0&page=1", 1},
        SearchCase{"GetSecondPage", false, "/search.php?keywords=" + kJi + "&type=0&page=2", 10},
        SearchCase{"GetLastPage", false,
                   "/search.php?keywords=" + kJiEncoded +
                       "&type=0&page=" + std::to_string((titlesWith(kJi) + 9) / 10),
                   titlesWith(kJi) - ((titlesWith(kJi) + 9) / 10 - 1) * 10},
        SearchCase{"GetPastTheEnd", false,
                   "/search.php?keywords=" + kJi +
                       "&type=0&page=" + std::to_string((titlesWith(kJi) + 9) / 10 + 1),
                   0},
        SearchCase{"GetPageZero", false, "/search.php?keywords=" + kJi + "&type=0&page=0", 0},
        SearchCase{"GetNonsensePage", false, "/search.php?keywords=" + kJi + "&type=0&page=x", 0},
        SearchCase{"GetEmptyKeyword", false, "/search.php?keywords=&type=0&page=2", 0},
        SearchCase{"GetNoQuery", false, "/search.php?", 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DemoSiteTest, SearchHighlightsTheKeywordInsideTheTitle) {
    // More than 20 titles means at least three pages, so page 2 is full and the last page is a
    // different page.
    ASSERT_GT(titlesWith(kJi), 20);  // enough for the paging rows above
    const auto res = client().Post("/search.php?", "type=&keywords=" + std::string("楼"),
                                   "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    // The keyword is wrapped in the green highlight inside the title link, and the author link
    // follows on the next line.
    const std::string row = "<a href=\"" + base() + "book/1001/\">" + gbk("红") +
                            "<font color=\"green\"><strong>" + gbk("楼") + "</strong></font>" +
                            gbk("梦") + "</a></span>\n\t <span>" + gbk("作者：") + "<a href=\"" +
                            base() + "author/1/\" style=\"color:#555;\">" + gbk("曹雪芹") +
                            "</a></span>";
    EXPECT_NE(res->body.find(row), std::string::npos);
    // What the visitor typed is shown escaped, never as markup.
    const auto echo = client().Get("/search.php?keywords=%3Cb%3E%22&type=0&page=1");
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->body.find("<b>\""), std::string::npos);
    EXPECT_NE(echo->body.find("&lt;b&gt;&quot;"), std::string::npos);
    // Bytes that are no UTF-8 and control bytes find nothing and break nothing.
    const auto odd = client().Get("/search.php?keywords=%00%FF%0D%0Ax%C3&type=0&page=1");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->status, 200);
    EXPECT_EQ(odd->body.find('\0'), std::string::npos);
    EXPECT_EQ(odd->body.find("\r\nx"), std::string::npos);
    EXPECT_EQ(countOf(odd->body, kSearchRowMark), 0);
    EXPECT_NE(odd->body.find("</html>"), std::string::npos);
}

TEST_F(DemoSiteTest, OldRankingAddressMovesPermanently) {
    const auto res = client().Get("/top.php?page=3");
    ASSERT_TRUE(res);
    // The old address answers 301, and Location points to the new ranking form with the same page
    // number and ".html" added.
    EXPECT_EQ(res->status, 301);
    EXPECT_EQ(res->reason, "Moved Permanently");
    EXPECT_EQ(res->get_header_value("Location"), base() + "click_top.php?1&page=3.html");

    auto following = client();
    following.set_follow_location(true);
    const auto moved = following.Get("/top.php?page=3");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 200);
    EXPECT_EQ(countOf(moved->body, kRankingRowMark), 30);

    // A page that is not a number on the old address gets 400 instead of a redirect.
    const auto bad = client().Get("/top.php?page=x");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
}

TEST_F(DemoSiteTest, SetsAVisitorCookieOnlyWhenNoneCame) {
    const auto first = client().Get("/");
    ASSERT_TRUE(first);
    const std::string cookie = first->get_header_value("Set-Cookie");
    EXPECT_EQ(cookie.rfind("visitor=", 0), 0u);
    EXPECT_NE(cookie.find("; Path=/"), std::string::npos);
    EXPECT_NE(first->body.find(gbk("欢迎光临")), std::string::npos);

    // Keeps only the name=value part before the first ";", which is what a browser sends back.
    const std::string pair = cookie.substr(0, cookie.find(';'));
    // A visitor cookie placed after another cookie is still recognised: no new cookie is set, and
    // the page greets a returning visitor.
    const auto again = client().Get("/", {{"Cookie", "other=1; " + pair}});
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->has_header("Set-Cookie"));
    EXPECT_NE(again->body.find(gbk("欢迎回来")), std::string::npos);

    // A cookie whose name only ends in "visitor" does not count, so a new one is set.
    const auto lookalike = client().Get("/", {{"Cookie", "xvisitor=1"}});
    ASSERT_TRUE(lookalike);
    EXPECT_TRUE(lookalike->has_header("Set-Cookie"));
}

TEST_F(DemoSiteTest, NovelChapterAndAuthorPagesAnswerWithOrWithoutSlash) {
    const DemoNovel& dream = demoNovels().front();
    for (const std::string path : {"/book/1001", "/book/1001/"}) {
        const auto res = client().Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path;
        EXPECT_NE(res->body.find("<h1>" + gbk("红楼梦") + "</h1>"), std::string::npos);
        // The novel page lists one chapter link per chapter, with or without the trailing slash.
        EXPECT_EQ(countOf(res->body, "<li><a href=\"" + base() + "book/1001/"), dream.chapters);
    }
    for (const std::string path :
         {"/book/1001/120/", "/book/1001/1", "/author/1/", "/author/1", "/", "/index.php"}) {
        const auto res = client().Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path;
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=gbk") << path;
    }
    // HEAD gives the same status as GET with an empty body.
    const auto head = client().Head("/click_top.php?1&page=1");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->body.empty());
}

struct RefusalCase {
    const char* name;
    std::string method;
    std::string target;
    std::string contentType;
    std::string body;
    int status;
};

class Refusals : public DemoSiteTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, AnswerWithAClientError) {
    const RefusalCase& c = GetParam();
    // The request is built by hand so that any method, content type and body can be sent.
    httplib::Request req;
    req.method = c.method;
    req.path = c.target;
    if (!c.contentType.empty()) req.set_header("Content-Type", c.contentType);
    req.body = c.body;
    const auto res = client().send(req);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_FALSE(res->body.empty());
    // Error bodies must not be empty and must never contain text read from a file outside the
    // site, such as the /etc/passwd the path cases aim at.
    EXPECT_EQ(res->body.find("root:"), std::string::npos);
}

// The first novel has 120 chapters, so chapter 121 is one past the last. Unknown paths give 404,
// methods other than GET, HEAD and the search POST give 405, a search form of the wrong type gives
// 415, and a form body over 100000 bytes gives 413.
INSTANTIATE_TEST_SUITE_P(
    Demo, Refusals,
    ::testing::Values(
        RefusalCase{"UnknownPath", "GET", "/nowhere.php", "", "", 404},
        RefusalCase{"PathOutsideTheSite", "GET", "/../../../../etc/passwd", "", "", 404},
        RefusalCase{"EncodedPathOutsideTheSite", "GET", "/%2e%2e/%2e%2e/etc/passwd", "", "", 404},
        RefusalCase{"UnknownNovel", "GET", "/book/999999/", "", "", 404},
        RefusalCase{"ChapterPastTheLast", "GET", "/book/1001/121/", "", "", 404},
        RefusalCase{"ChapterZero", "GET", "/book/1001/0/", "", "", 404},
        RefusalCase{"MalformedNovelPath", "GET", "/book//1001", "", "", 404},
        RefusalCase{"UnknownAuthor", "GET", "/author/99999/", "", "", 404},
        RefusalCase{"Put", "PUT", "/search.php?", "text/plain", "x", 405},
        RefusalCase{"Delete", "DELETE", "/click_top.php?1&page=1", "", "", 405},
        RefusalCase{"Options", "OPTIONS", "/", "", "", 405},
        RefusalCase{"PostToTheRanking", "POST", "/click_top.php?1&page=1",
                    "application/x-www-form-urlencoded", "a=1", 405},
        RefusalCase{"SearchFormNotUrlencoded", "POST", "/search.php?", "text/plain",
                    "type=&keywords=x", 415},
        RefusalCase{"OversizedSearchForm", "POST", "/search.php?",
                    "application/x-www-form-urlencoded",
                    "type=&keywords=" + std::string(100000, 'a'), 413}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DemoSiteTest, MalformedRequestLinesGetBadRequest) {
    // Sent over a raw socket so the malformed bytes reach the site exactly as written.
    for (const std::string& request :
         std::vector<std::string>{"garbage\r\n\r\n", "BREW /pot HTTP/1.1\r\nHost: x\r\n\r\n",
                                  "GET /click_top.php?1&page=1 HTTP/9.9\r\nHost: x\r\n\r\n",
                                  std::string("GET /\0 HTTP/1.1\r\n\r\n", 19)}) {
        const std::string reply = rawExchange(site_->port(), request);
        EXPECT_EQ(reply.rfind("HTTP/1.1 400 ", 0), 0u) << request;
    }
    // The site still answers afterwards.
    EXPECT_TRUE(client().Get("/"));
}

}  // namespace
}  // namespace varnel::demo
