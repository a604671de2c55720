// How far a row pattern gets on a page whose markup moved.
#include "catalogue/pattern_reach.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "text/codepage.h"

namespace varnel::catalogue {
namespace {

using test::fixturePage;
using test::kFixtureSite;

TEST(PatternReach, StopsWhereTheSiteRenamedAClass) {
    const Text page = replaceAll(fixturePage("ranking.html"), "Span2", "Span9");
    const PatternReach reach = patternReach(kFixtureSite.rankingRowPattern(), page, 20);
    const Text pattern = kFixtureSite.rankingRowPattern();
    const std::size_t cut = pattern.find("Span2") + 4;
    EXPECT_EQ(reach.matched, pattern.substr(0, cut));
    EXPECT_EQ(reach.rest, pattern.substr(cut));
    // The first row's chapter cell, on line 8 of the page.
    EXPECT_EQ(reach.line, 8);
    EXPECT_EQ(page.substr(static_cast<std::size_t>(reach.stop - 1), 3), "9\">");
    EXPECT_EQ(reach.before, "\n\t\t<span class=\"Span");
    EXPECT_EQ(reach.after.substr(0, 6), "9\">\n\t\t");
}

struct ReachCase {
    const char* name;
    const char* patternUtf8;
    const char* pageUtf8;
    const char* matchedUtf8;
    int stop;  // 1-based byte position in the page (code page 936); 0: nothing matched
    const char* beforeUtf8;
    const char* afterUtf8;
};

void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

class Reach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(Reach, LongestLeadingPieceAndThePageAroundItsEnd) {
    const ReachCase& c = GetParam();
    const Text pattern = utf8ToGbk(c.patternUtf8);
    const PatternReach reach = patternReach(pattern, utf8ToGbk(c.pageUtf8), 5);
    EXPECT_EQ(gbkToUtf8(reach.matched), c.matchedUtf8);
    EXPECT_EQ(reach.matched + reach.rest, pattern);
    EXPECT_EQ(reach.stop, c.stop);
    EXPECT_EQ(gbkToUtf8(reach.before), c.beforeUtf8);
    EXPECT_EQ(gbkToUtf8(reach.after), c.afterUtf8);
}

INSTANTIATE_TEST_SUITE_P(
    PatternReach, Reach,
    ::testing::Values(
        ReachCase{"NothingMatches", "<a href", "no links here", "", 0, "", ""},
        ReachCase{"WholePatternMatches", "b(c)", "abcd", "b(c)", 4, "abc", "d"},
        // A group, a class and an escape are kept whole with their repetition.
        ReachCase{"GroupWithRepetitionStaysWhole", "a(b|c)+d", "xabcbx", "a(b|c)+", 6, "xabcb",
                  "x"},
        ReachCase{"ClassAndEscape", "[0-9]{2}\\.x", "ab12.y", "[0-9]{2}\\.", 6, "ab12.", "y"},
        ReachCase{"LazyGroup", "<b>(.*?)</b>!", "<b>x</b>?", "<b>(.*?)</b>", 9, "x</b>", "?"},
        // A top-level alternative is one piece: its halves are no prefix of it.
        ReachCase{"TopLevelAlternativeIsOnePiece", "ab|cd", "xxcxx", "", 0, "", ""},
        ReachCase{"CaseIgnored", "<A HREF=x", "<a href=y", "<A HREF=", 9, "href=", "y"},
        // Cut at whole characters: 5 UTF-8 bytes back reach into "丙".
        ReachCase{"ContextAtWholeCharacters", "丁<y", "甲乙丙丁<x>", "丁<", 10, "丁<", "x>"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace varnel::catalogue
