/*
 * Tests how pages already in hand become list rows: the row patterns a Site builds, how RowCut and
 * showSearchResult fill a ListSink, what pages without rows do, how long cells are cut, and
 * cutting a slice at a time. Each test gives a page to a loader along with a Site, records every
 * call on a ListRecorder, and checks rows, clears, messages, failures and the order of calls.
 * Patterns, pages and messages are code page 936 bytes, and rows are turned into UTF-8 through
 * toUtf8Rows before they are compared with the UTF-8 literals here.
 */
#include "catalogue/loaders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue/regex_match.h"
#include "fixture.h"
#include "tests/support/list_recorder.h"
#include "tests/support/page_site.h"
#include "text/codepage.h"

namespace varnel::catalogue {
namespace {

using test::fixturePage;
using test::kFixtureSite;
using test::Rows;
using test::toUtf8Rows;
using Recorder = test::ListRecorder;
using Call = Recorder::Call;

using FillFn = void (*)(const Text&, const Site&, ListSink&);

// The main list filled from a page in hand, as a load fills it once its answer is in.
void fillRankingList(const Text& page, const Site& site, ListSink& list) {
    // With no failure in the Answer, cutAll runs the cut to its end in one call; the
    // RankingClearsSilently case shows that kClearList then empties the list without a message
    // when no row matches.
    RowCut(Answer{.page = page, .failure = std::nullopt}, site, Layout::kRanking,
           WhenEmpty::kClearList, list)
        .cutAll();
}
void fillLatestUpdates(const Text& page, const Site& site, ListSink& list) {
    // Same cut as the ranking list but with Layout::kLatest, which fills the chapter cell from the
    // link text rather than from the title attribute (compare the first two CellFilling cases).
    RowCut(Answer{.page = page, .failure = std::nullopt}, site, Layout::kLatest,
           WhenEmpty::kClearList, list)
        .cutAll();
}

// The search list filled as loadSearchPage and as searchByTitle fill it.
void fillSearchPage(const Text& page, const Site& site, ListSink& list) {
    // kClearList: with no rows found, the old rows are cleared and the notice is shown
    // (SearchPageClearsAndTells).
    showSearchResult(page, site, WhenEmpty::kClearList, list);
}
void fillSearchResult(const Text& page, const Site& site, ListSink& list) {
    // kKeepRows: with no rows found, the old rows stay and only the notice is shown
    // (SearchResultKeepsRowsAndTells).
    showSearchResult(page, site, WhenEmpty::kKeepRows, list);
}

// Each row is link, title, chapter, author, date, in UTF-8; the slice test below also expects rows
// 1 and 2 here as what an interrupted cut appends.
const Rows kRankingRows = {
    {"http://novels.test/book/1024", "斗破苍穹", "第一千章 大结局", "天蚕土豆", "2012-07-20"},
    // Entities and blanks reach the list as they stand in the page.
    {"http://novels.test/book/77", "三国&amp;水浒", "第五回 &quot;桃园&quot;", "罗贯中",
     " 11-05 08:30 "},
    // Markup in capitals: the path keeps its case, the site base is the caller's.
    {"http://novels.test/BOOK/9", "大写标签", "第一章", "佚名", "10-01"},
};

// --- Patterns ---

TEST(RowPatterns, AreBytesWithTheSiteBaseAsItStands) {
    const Text ranking = Site("http://a.b/").rankingRowPattern();
    // rfind with position 0 tests that the pattern starts with this text; the base is put in as it
    // stands.
    EXPECT_EQ(ranking.rfind("<a href=\"http://a.b/(.{1,})/\" \n\t\t>\n\t\t(.{1,})</a></span>", 0),
              0u);
    EXPECT_NE(ranking.find("<a href=\"http://a.b/(.{1,})/\" title=\"(.*?)\" \n\t\t\t>"),
              Text::npos);
    const Text tail = "</span>\n\t\t<span class=\"Span3\">(.{1,})</span>\n";
    EXPECT_EQ(ranking.substr(ranking.size() - tail.size()), tail);
    // No backslash anywhere means no character in the base, such as the dots of "a.b", is escaped.
    EXPECT_EQ(ranking.find('\\'), Text::npos);

    const Text search = Site("http://a.b/").searchRowPattern();
    // The author label is code page 936 bytes inside the pattern, so it matches only pages in that
    // code page.
    EXPECT_EQ(search,
              "<a href=\"http://a.b/(.{1,})/\">(.*?)<font color=\"green\"><strong>(.*?)</strong>"
              "</font>(.*?)</a></span>\n\t <span>" +
                  utf8ToGbk("作者：") + "<(.{5,});\">(.{2,})</a></span>");
}

// The ranking pattern has seven groups and the search pattern six, and each finds the three rows
// in its own fixture.
TEST(RowPatterns, GroupCountsAreSevenAndSix) {
    RegexMatch m;
    m.create(kFixtureSite.rankingRowPattern(), fixturePage("ranking.html"));
    ASSERT_EQ(m.matchCount(), 3);
    EXPECT_EQ(m.subMatchCount(), 7);
    m.create(kFixtureSite.searchRowPattern(), fixturePage("search.html"));
    ASSERT_EQ(m.matchCount(), 3);
    EXPECT_EQ(m.subMatchCount(), 6);
}

TEST(RowPatterns, SiteBaseDotsMatchAnyCharacter) {
    Text page = fixturePage("ranking.html");
    // The dot in "novels.test" is unescaped, so "novels-test" still matches and all three rows are
    // found.
    page = replaceAll(page, "http://novels.test/", "http://novels-test/");
    Recorder list;
    fillRankingList(page, kFixtureSite, list);
    EXPECT_EQ(list.rows.size(), 3u);
}

// An IPv6 site base keeps its brackets in the rows' links; in the pattern they
// stand for themselves, not for a class of one character.
TEST(RowPatterns, Ipv6BaseBracketsAreThemselves) {
    const Site site("http://[::1]:8936/");
    for (const auto& [name, fill, fixture] :
         {std::tuple{"ranking", &fillRankingList, "ranking.html"},
          std::tuple{"search", &fillSearchPage, "search.html"}}) {
        // The fixture writes one link in capitals.
        const Text page =
            replaceAll(fixturePage(fixture), "HTTP://NOVELS.TEST/", "http://novels.test/");
        Recorder list;
        fill(replaceAll(page, "http://novels.test/", site.base()), site, list);
        EXPECT_EQ(list.rows.size(), 3u) << name;
        ASSERT_FALSE(list.rows.empty()) << name;
        EXPECT_TRUE(list.rows[0][0].starts_with("http://[::1]:8936/book/")) << name;
        Recorder classed;
        fill(replaceAll(page, "http://novels.test/", "http://1:8936/"), site, classed);
        EXPECT_TRUE(classed.rows.empty()) << name;
    }
}

// --- Cell filling ---

struct FillCase {
    const char* name;
    FillFn fill;
    const char* page;
    Rows expected;
};

// gtest prints a parameter through this overload, so a failure names the case instead of dumping
// its bytes.
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class CellFilling : public ::testing::TestWithParam<FillCase> {};

TEST_P(CellFilling, FillsOneRowPerMatch) {
    const FillCase& c = GetParam();
    Recorder list;
    // A stale row, so that the test can see the clear empty the list before the new rows arrive.
    list.rows = {{"old row"}};
    // Every case uses kFixtureSite, so the expected links start with its base.
    c.fill(fixturePage(c.page), kFixtureSite, list);
    EXPECT_EQ(toUtf8Rows(list.rows), c.expected);
    // Cleared once, then the whole page in one batch; no message.
    EXPECT_EQ(list.calls, (std::vector<Call>{Call::kClear, Call::kRows}));
}

INSTANTIATE_TEST_SUITE_P(
    Loaders, CellFilling,
    ::testing::Values(FillCase{"RankingShowsChapterTitleAttribute", fillRankingList, "ranking.html",
                               kRankingRows},
                      FillCase{"LatestShowsChapterLinkText",
                               fillLatestUpdates,
                               "ranking.html",
                               {{"http://novels.test/book/1024", "斗破苍穹",
                                 "第一千章 大结局（完）", "天蚕土豆", "2012-07-20"},
                                {"http://novels.test/book/77", "三国&amp;水浒",
                                 "第五回 &quot;桃园&quot;[新]", "罗贯中", " 11-05 08:30 "},
                                {"http://novels.test/BOOK/9", "大写标签", "第一章 起", "佚名",
                                 "10-01"}}},
                      FillCase{"LatestUpdatesPage",
                               fillLatestUpdates,
                               "latest.html",
                               {{"http://novels.test/book/3001", "凡人修仙传",
                                 "第2455章 飞升[求月票]", "忘语", "12-13 08:59"},
                                {"http://novels.test/book/3002", "雪中悍刀行", "第一千零一章 江湖",
                                 "烽火戏诸侯", "12-13 08:41"}}},
                      // Titles joined around the highlight; the row without a highlight and
                      // the one-character author are not listed.
                      FillCase{"SearchPageJoinsTitle",
                               fillSearchPage,
                               "search.html",
                               {{"http://novels.test/book/1024", "斗破苍穹", "天蚕土豆"},
                                {"http://novels.test/book/5", "苍穹之下", "某某"},
                                {"http://novels.test/book/8", "仙逆·苍穹&lt;外传&gt;", "耳根"}}},
                      FillCase{"SearchResultJoinsTitle",
                               fillSearchResult,
                               "search.html",
                               {{"http://novels.test/book/1024", "斗破苍穹", "天蚕土豆"},
                                {"http://novels.test/book/5", "苍穹之下", "某某"},
                                {"http://novels.test/book/8", "仙逆·苍穹&lt;外传&gt;", "耳根"}}}),
    [](const auto& row) { return std::string(row.param.name); });

// --- Pages without rows ---

struct EmptyCase {
    const char* name;
    FillFn fill;
    Text page;
    // How many clear calls are expected: 1 when the list is emptied and 0 when its rows are kept.
    int clears;
    // Whether the single "not found" notice is expected; its text is checked in code page 936
    // against messages[0].
    bool message;
    Rows rowsAfter;
};

void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }

class EmptyPage : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyPage, ClearsOrKeepsAndTells) {
    const EmptyCase& c = GetParam();
    Recorder list;
    list.rows = {{"old row"}};
    c.fill(c.page, kFixtureSite, list);
    EXPECT_EQ(list.clears, c.clears);
    EXPECT_EQ(toUtf8Rows(list.rows), c.rowsAfter);
    if (c.message) {
        // Each message is a pair of text and title, the same pair that
        // MessageConstantsAreCodePage936 checks.
        ASSERT_EQ(list.messages.size(), 1u);
        EXPECT_EQ(list.messages[0].first, utf8ToGbk("没有找到相关小说，请检查您的查询！"));
        EXPECT_EQ(list.messages[0].second, utf8ToGbk("提示"));
    } else {
        EXPECT_TRUE(list.messages.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Loaders, EmptyPage,
    ::testing::Values(
        EmptyCase{"RankingClearsSilently", fillRankingList, "", 1, false, {}},
        EmptyCase{"LatestClearsSilently", fillLatestUpdates, "", 1, false, {}},
        EmptyCase{"SearchPageClearsAndTells", fillSearchPage, "", 1, true, {}},
        EmptyCase{"SearchResultKeepsRowsAndTells", fillSearchResult, "", 0, true, {{"old row"}}},
        // A page where no row fits counts as a page without rows.
        EmptyCase{"SearchResultOnRankingPage",
                  fillSearchResult,
                  fixturePage("ranking.html"),
                  0,
                  true,
                  {{"old row"}}},
        EmptyCase{
            "RankingOnSearchPage", fillRankingList, fixturePage("search.html"), 1, false, {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Loaders, MessageConstantsAreCodePage936) {
    EXPECT_EQ(kNoNovelFoundMessage, utf8ToGbk("没有找到相关小说，请检查您的查询！"));
    EXPECT_EQ(kNoticeTitle, utf8ToGbk("提示"));
}

// A cell shows at most kMaxCellBytes of what the page holds there, cut
// before a character that would not fit whole; the search title is cut
// after its three pieces are joined. Shorter cells stand whole.
TEST(Loaders, LongCellsAreCutAtACharacter) {
    const Text base = "http://novels.test/";
    // The chapter is "x" and then 700 characters of two bytes each in code page 936, 1401 bytes in
    // all, well over the limit.
    const Text chapter = "x" + [] {
        Text text;
        for (int i = 0; i < 700; ++i) text += utf8ToGbk("章");
        return text;
    }();
    const Text author = utf8ToGbk("作者");
    Recorder ranking;
    fillRankingList(test::rankingPageText(base, {{"book/1", Text(1500, 'T'), "book/1/c", chapter,
                                                  chapter, author, "10-01"}}),
                    Site(base), ranking);
    ASSERT_EQ(ranking.rows.size(), 1u);
    EXPECT_EQ(ranking.rows[0][0], base + "book/1");
    // The 1500 single-byte characters of the title are cut to exactly kMaxCellBytes.
    EXPECT_EQ(ranking.rows[0][1], Text(kMaxCellBytes, 'T'));
    // kMaxCellBytes - 1 = 1 + 511 × 2 = 1023 gives kMaxCellBytes = 1024; the 512th character would
    // need bytes 1024 and 1025, so the cell stops at 1023.
    EXPECT_EQ(ranking.rows[0][2], chapter.substr(0, kMaxCellBytes - 1));  // "x" and 511 characters
    EXPECT_EQ(ranking.rows[0][3], author);

    Recorder search;
    showSearchResult(test::searchPageText(base, {{"book/2", Text(1000, 'b'), utf8ToGbk("小说"),
                                                  Text(100, 'a'), author}}),
                     Site(base), WhenEmpty::kClearList, search);
    ASSERT_EQ(search.rows.size(), 1u);
    // The joined title is 1000 + 4 + 100 bytes, cut to 1024: the 1000 bytes, the 4 bytes of "小说"
    // and 20 of the 100 'a'.
    EXPECT_EQ(search.rows[0][1], Text(1000, 'b') + utf8ToGbk("小说") + Text(20, 'a'));
    EXPECT_EQ(search.rows[0][2], author);
}

// --- Cutting a slice at a time ---

struct SliceCase {
    const char* name;
    Layout layout;
    WhenEmpty whenEmpty;
    Answer answer;
    std::vector<Call> calls;
};

void PrintTo(const SliceCase& c, std::ostream* os) { *os << c.name; }

class Slices : public ::testing::TestWithParam<SliceCase> {};

TEST_P(Slices, CutARowEachAndTellTheEndLast) {
    const SliceCase& c = GetParam();
    Recorder list;
    list.rows = {{"old row"}};
    RowCut cut(c.answer, kFixtureSite, c.layout, c.whenEmpty, list);
    // Constructing a RowCut touches nothing; clearing and rows wait for the first cutSlice.
    EXPECT_TRUE(list.calls.empty());  // nothing before the first slice
    // A zero budget still cuts a row a slice, each its own batch.
    for (int slices = 1; cut.cutSlice(std::chrono::microseconds(0)); ++slices) {
        // A slice never reports more than one new batch.
        ASSERT_LE(list.batches.size(), static_cast<std::size_t>(slices));
        ASSERT_LT(slices, 10);
    }
    EXPECT_EQ(list.batches, std::vector<std::size_t>(list.batches.size(), 1u));
    EXPECT_EQ(list.calls, c.calls);
}

LoadFailure failureOf(FailureKind kind, int status) {
    // The status is kept as given, so a kCutShort or kTooLarge failure can carry 200.
    return {.kind = kind, .status = status, .address = "http://novels.test/p"};
}

INSTANTIATE_TEST_SUITE_P(
    Loaders, Slices,
    ::testing::Values(
        SliceCase{"RankingRows",
                  Layout::kRanking,
                  WhenEmpty::kClearList,
                  {fixturePage("ranking.html"), std::nullopt},
                  {Call::kClear, Call::kRows, Call::kRows, Call::kRows}},
        SliceCase{"SearchAnswerWithRowsClears",
                  Layout::kSearch,
                  WhenEmpty::kKeepRows,
                  {fixturePage("search.html"), std::nullopt},
                  {Call::kClear, Call::kRows, Call::kRows, Call::kRows}},
        // Told after the rows it holds.
        SliceCase{"PartialPageToldAfterItsRows",
                  Layout::kLatest,
                  WhenEmpty::kClearList,
                  {fixturePage("latest.html"), failureOf(FailureKind::kCutShort, 200)},
                  {Call::kClear, Call::kRows, Call::kRows, Call::kFailure}},
        SliceCase{"EmptySearchAnswerTellsAtOnce",
                  Layout::kSearch,
                  WhenEmpty::kKeepRows,
                  {"", std::nullopt},
                  {Call::kMessage}},
        SliceCase{"FailedPageTellsAtOnce",
                  Layout::kRanking,
                  WhenEmpty::kClearList,
                  {fixturePage("ranking.html"), failureOf(FailureKind::kHttpError, 500)},
                  {Call::kClear, Call::kFailure}},
        SliceCase{"CutBeforeTheFirstRowFails",
                  Layout::kSearch,
                  WhenEmpty::kKeepRows,
                  {fixturePage("ranking.html"), failureOf(FailureKind::kTooLarge, 200)},
                  {Call::kFailure}}),
    [](const auto& row) { return std::string(row.param.name); });

// Two cuts into one list neither wait for nor know of each other: the later
// clears and fills it, and the earlier then appends the rows it had left.
TEST(Slices, ALaterCutClearsAndTheEarlierAppendsTheRest) {
    Recorder list;
    const Answer ranking{fixturePage("ranking.html"), std::nullopt};
    const Answer latest{fixturePage("latest.html"), std::nullopt};
    RowCut first(ranking, kFixtureSite, Layout::kRanking, WhenEmpty::kClearList, list);
    // The first slice clears the list and adds only the first ranking row.
    ASSERT_TRUE(first.cutSlice(std::chrono::microseconds(0)));
    // The later cut clears again, removing that row, and lists the two latest updates.
    RowCut(latest, kFixtureSite, Layout::kLatest, WhenEmpty::kClearList, list).cutAll();
    // The earlier cut carries on from its second row and appends the rest, giving 2 + 2 rows after
    // 2 clears.
    first.cutAll();
    const Rows rows = toUtf8Rows(list.rows);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][1], "凡人修仙传");
    EXPECT_EQ(rows[1][1], "雪中悍刀行");
    EXPECT_EQ(rows[2], kRankingRows[1]);
    EXPECT_EQ(rows[3], kRankingRows[2]);
    EXPECT_EQ(list.clears, 2);
}

}  // namespace
}  // namespace varnel::catalogue
