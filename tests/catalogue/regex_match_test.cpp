/*
 * Checks the regex wrapper the row patterns run on by calling it the way the loaders do. Patterns
 * and subjects are written here in UTF-8, converted to code page 936 before they reach create or
 * createOnDemand, and read back through matchCount, matchText and subMatchText. Parameterised
 * tables cover matching rules, byte positions and replacement, each a named row. Separate tests
 * cover empty, out-of-range and rejected input, reuse after a second create, copying, and
 * on-demand matching that must give the same answers as matching everything at once.
 */
#include "catalogue/regex_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/codepage.h"

namespace varnel::catalogue {
namespace {

// Lets the cases below be written as UTF-8 literals while the engine only ever sees code page 936
// bytes.
Text gbk(const std::string& utf8) { return utf8ToGbk(utf8); }

std::vector<std::string> allMatches(const RegexMatch& m) {
    std::vector<std::string> out;
    // Matches are numbered from 1 through matchCount inclusive. Each one is turned back into UTF-8
    // so it compares directly with the expected vectors.
    for (int i = 1; i <= m.matchCount(); ++i) out.push_back(gbkToUtf8(m.matchText(i)));
    return out;
}

// --- What the row patterns rely on from the engine ---

struct MatchCase {
    const char* name;
    std::string pattern;  // UTF-8 here, code page 936 to the engine
    std::string subject;
    bool caseSensitive;
    bool multiline;
    bool global;
    std::vector<std::string> expected;
};

class Semantics : public ::testing::TestWithParam<MatchCase> {};

TEST_P(Semantics, MatchesAsTheRowPatternsNeed) {
    const MatchCase& c = GetParam();
    RegexMatch m;
    // The three trailing flags are passed in the order caseSensitive, multiline, global, matching
    // the MatchCase fields.
    ASSERT_TRUE(m.create(gbk(c.pattern), gbk(c.subject), c.caseSensitive, c.multiline, c.global));
    EXPECT_EQ(allMatches(m), c.expected);
}

// Some worked rows: "x*" on "a中" expects three empty matches, before a, before 中 and at the end,
// so the search steps one character, not one byte, past an empty match. "a*" on "baa" gives an
// empty match, then "aa", then one more empty match at the end. DotStopsAtLineFeed keeps "\r" in
// "a\r", so only the line feed ends a dot run.
INSTANTIATE_TEST_SUITE_P(
    RegexMatch, Semantics,
    ::testing::Values(
        MatchCase{
            "DotStopsAtLineFeed", "a.{1,}", "abc\ndef a\r\n", false, true, true, {"abc", "a\r"}},
        MatchCase{"LazyTakesShortest", "<(.*?)>", "<b><i>", false, true, true, {"<b>", "<i>"}},
        MatchCase{"GreedyTakesLongest", "<(.{1,})>", "<b><i>", false, true, true, {"<b><i>"}},
        MatchCase{"GlobalResumesAfterMatch", "aa", "aaaaa", false, true, true, {"aa", "aa"}},
        MatchCase{"EmptyMatchAdvancesOneCharacter", "x*", "a中", false, true, true, {"", "", ""}},
        MatchCase{"EmptyMatchAfterMatchAtEnd", "a*", "baa", false, true, true, {"", "aa", ""}},
        MatchCase{"NotGlobalStopsAtFirst", "a.", "a1a2", false, true, false, {"a1"}},
        MatchCase{"CaseIgnoredByDefault",
                  "<span class=\"x\">",
                  "<SPAN CLASS=\"x\">",
                  false,
                  true,
                  true,
                  {"<SPAN CLASS=\"x\">"}},
        MatchCase{"CaseSensitiveOnRequest", "span", "SPAN span", true, true, true, {"span"}},
        MatchCase{"MultilineAnchorsAtLines",
                  "^\\w+$",
                  "one\ntwo\nthree",
                  false,
                  true,
                  true,
                  {"one", "two", "three"}},
        MatchCase{"SinglelineAnchorsAtText", "^\\w+$", "one\ntwo", false, false, true, {}},
        MatchCase{"CountsCharactersNotBytes",
                  "第.{2}章",
                  "第十二章 第3章",
                  false,
                  true,
                  true,
                  {"第十二章"}},
        MatchCase{"EmptySubjectNoMatch", "a", "", false, true, true, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// Groups count by opening parenthesis: ((a)(b)) is 1, (a) is 2, (b) is 3, (c) is 4 and (x)? is 5.
// That makes subMatchCount 5, and group 5 is empty because the optional group matched nothing.
TEST(RegexMatch, GroupsAreNumberedByOpeningParenthesis) {
    RegexMatch m;
    ASSERT_TRUE(m.create("((a)(b))(c)(x)?", "zabc"));
    ASSERT_EQ(m.matchCount(), 1);
    EXPECT_EQ(m.subMatchCount(), 5);
    EXPECT_EQ(m.subMatchText(1, 1), "ab");
    EXPECT_EQ(m.subMatchText(1, 2), "a");
    EXPECT_EQ(m.subMatchText(1, 3), "b");
    EXPECT_EQ(m.subMatchText(1, 4), "c");
    EXPECT_EQ(m.subMatchText(1, 5), "");  // took no part
}

TEST(RegexMatch, CapturedTextComesBackInCodePage936) {
    RegexMatch m;
    // The greedy .{2,} still stops before "<" because the pattern needs one after it, so the
    // capture is the four-character name, returned as code page 936 bytes.
    ASSERT_TRUE(m.create(gbk("作者：(.{2,})<"), gbk("<span>作者：天蚕土豆</span>")));
    EXPECT_EQ(m.subMatchText(1, 1), gbk("天蚕土豆"));
}

// --- position ---

struct PositionCase {
    const char* name;
    std::string pattern;
    std::string subject;
    bool caseSensitive;
    int index;
    int group;  // 0: matchText
    std::string text;
    int position;
};

class Position : public ::testing::TestWithParam<PositionCase> {};

TEST_P(Position, IsTheByteOffsetFoundFromTheCharacterIndex) {
    const PositionCase& c = GetParam();
    RegexMatch m;
    ASSERT_TRUE(m.create(gbk(c.pattern), gbk(c.subject), c.caseSensitive));
    // Seeded with a value no case expects, so a call that leaves position untouched fails the
    // check.
    int position = 12345;
    const Text text = c.group == 0 ? m.matchText(c.index, &position)
                                   : m.subMatchText(c.index, c.group, &position);
    EXPECT_EQ(gbkToUtf8(text), c.text);
    EXPECT_EQ(position, c.position);
}

// IgnoreCaseFindsOtherCase shows that the offset lookup also ignores case: "ABC" matched "abc",
// and the text is still found at byte 1.
INSTANTIATE_TEST_SUITE_P(
    RegexMatch, Position,
    ::testing::Values(
        PositionCase{"MatchAtStartOfSubject", "ab", "abcab", false, 1, 0, "ab", 0},
        PositionCase{"SecondMatch", "ab", "abcab", false, 2, 0, "ab", 3},
        // Two-byte characters: character index 2 and 7, byte offsets 4 and 11.
        PositionCase{"GbkFirstMatch", "abc", "中文abc中文abc", false, 1, 0, "abc", 4},
        PositionCase{"GbkSecondMatch", "abc", "中文abc中文abc", false, 2, 0, "abc", 11},
        PositionCase{"SubMatchInGbk", "文(b)", "中文b", false, 1, 1, "b", 4},
        // Searched from the start of the whole match: an earlier copy wins.
        PositionCase{"SubMatchFindsEarlierCopy", "a(b)a(b)", "xabab", false, 1, 2, "b", 2},
        PositionCase{"IgnoreCaseFindsOtherCase", "ABC", "xabc", false, 1, 0, "abc", 1},
        PositionCase{"GroupThatTookNoPart", "a(x)?", "zza", false, 1, 1, "", 1}),
    [](const auto& row) { return std::string(row.param.name); });

// Before any create, every count is 0, every text is empty and every position is -1.
TEST(RegexMatch, OutOfRangeGivesEmptyAndMinusOne) {
    RegexMatch m;
    int position = 7;
    EXPECT_EQ(m.matchCount(), 0);
    EXPECT_EQ(m.subMatchCount(), 0);
    EXPECT_EQ(m.matchText(1, &position), "");
    EXPECT_EQ(position, -1);
    EXPECT_EQ(m.patternText(), "");
    EXPECT_EQ(m.replace("x"), "");

    ASSERT_TRUE(m.create("(a)", "a a"));
    // "a a" gives two matches with one group. The pairs try index 0, index 3 past the count, a
    // negative index, group 0, group 2 past the count and a negative group, and each must give
    // empty text with position -1.
    for (auto [index, group] : {std::pair{0, 1}, {3, 1}, {-1, 1}, {1, 0}, {1, 2}, {1, -5}}) {
        position = 7;
        EXPECT_EQ(m.subMatchText(index, group, &position), "") << index << "," << group;
        EXPECT_EQ(position, -1) << index << "," << group;
    }
    position = 7;
    EXPECT_EQ(m.matchText(3, &position), "");
    EXPECT_EQ(position, -1);

    ASSERT_TRUE(m.create("(a)", "b"));
    EXPECT_EQ(m.matchCount(), 0);
    // The group count is taken from the first match, so a search with no match also reports no
    // groups.
    EXPECT_EQ(m.subMatchCount(), 0);  // read from a first match there is not
}

TEST(RegexMatch, RejectedPatternGivesNoMatches) {
    for (const char* pattern : {"(a)\\1", "a(?=b)", "(?<!x)a", "\\u0061", "(a", "a{2,1}"}) {
        RegexMatch m;
        EXPECT_FALSE(m.create(pattern, "aab aa")) << pattern;
        EXPECT_EQ(m.matchCount(), 0) << pattern;
        EXPECT_EQ(m.subMatchCount(), 0) << pattern;
        EXPECT_EQ(m.matchText(1), "") << pattern;
        EXPECT_EQ(m.patternText(), pattern);  // the engine still holds it
        EXPECT_EQ(m.replace("x"), "") << pattern;
    }
}

TEST(RegexMatch, QuoteMarkerBecomesDoubleQuote) {
    const Text subject = "<a title=\"one\">";
    RegexMatch m;
    ASSERT_TRUE(m.create(gbk("title=#引号(.*?)#引号"), subject, false, true, true, true));
    EXPECT_EQ(m.patternText(), "title=\"(.*?)\"");
    EXPECT_EQ(m.subMatchText(1, 1), "one");

    ASSERT_TRUE(m.create(gbk("title=#引号(.*?)#引号"), subject));
    EXPECT_EQ(m.patternText(), gbk("title=#引号(.*?)#引号"));
    EXPECT_EQ(m.matchCount(), 0);
}

TEST(RegexMatch, SecondCreateReplacesEverything) {
    RegexMatch m;
    ASSERT_TRUE(m.create("(a)(b)", "ab ab ab", true));
    ASSERT_EQ(m.matchCount(), 3);
    ASSERT_TRUE(m.create("(X)", "x-X"));  // case ignored again: no flag carried over
    EXPECT_EQ(m.patternText(), "(X)");
    EXPECT_EQ(m.matchCount(), 2);
    EXPECT_EQ(m.subMatchCount(), 1);
    // After the second create there is only one group, so group 2 is out of range and gives empty
    // text.
    EXPECT_EQ(m.subMatchText(1, 2), "");
    int position = 0;
    // Case is ignored, so "(X)" matches both "x" at byte 0 and "X" at byte 2.
    EXPECT_EQ(m.matchText(2, &position), "X");
    EXPECT_EQ(position, 2);
}

// The copy keeps its own pattern, subject and matches, so moving the original on leaves the copy's
// answers and its replace output unchanged.
TEST(RegexMatch, CopyKeepsItsResultsWhenTheOriginalMovesOn) {
    RegexMatch original;
    ASSERT_TRUE(original.create("(b+)", "abbc"));
    RegexMatch copy(original);
    ASSERT_TRUE(original.create("z", "zz"));
    EXPECT_EQ(copy.matchCount(), 1);
    EXPECT_EQ(copy.subMatchText(1, 1), "bb");
    EXPECT_EQ(copy.patternText(), "(b+)");
    EXPECT_EQ(copy.replace("<$1>"), "a<bb>c");
    // Assignment takes the original's current results, here the two matches of "z" in "zz".
    copy = original;
    EXPECT_EQ(copy.matchCount(), 2);
}

// Matching on demand answers as matching at once does, whichever question
// comes first, for the object and for a copy taken halfway.
TEST(RegexMatch, OnDemandAnswersAsCreate) {
    // The x* alternative adds empty matches between the tags, which is why more than four matches
    // are expected.
    const Text pattern = gbk("<(b)>(.*?)</b>|x*");
    const Text subject = gbk("中<b>一</b>x<B>二</B>\n<b>三</b>");
    RegexMatch whole;
    ASSERT_TRUE(whole.create(pattern, subject));
    const int n = whole.matchCount();
    ASSERT_GT(n, 4);

    RegexMatch stepwise;
    // Each hasMatch(i) runs the search only as far as match i. The copy taken at i == 2 must carry
    // on searching by itself and reach the same n.
    ASSERT_TRUE(stepwise.createOnDemand(pattern, subject));
    RegexMatch copy;
    for (int i = 1; i <= n; ++i) {
        ASSERT_TRUE(stepwise.hasMatch(i)) << i;
        int wanted = 0;
        int got = 0;
        EXPECT_EQ(stepwise.subMatchText(i, 2, &got), whole.subMatchText(i, 2, &wanted)) << i;
        EXPECT_EQ(got, wanted) << i;
        if (i == 2) copy = stepwise;
    }
    // Index 0 and n + 1 are both outside 1..n.
    EXPECT_FALSE(stepwise.hasMatch(n + 1));
    EXPECT_FALSE(stepwise.hasMatch(0));
    EXPECT_EQ(copy.matchCount(), n);
    EXPECT_EQ(copy.replace("[$1]"), whole.replace("[$1]"));

    RegexMatch counted;  // the count first finds every match
    ASSERT_TRUE(counted.createOnDemand(pattern, subject));
    EXPECT_EQ(counted.matchCount(), n);
    EXPECT_EQ(counted.subMatchCount(), 2);
    EXPECT_EQ(counted.matchText(n), whole.matchText(n));

    RegexMatch rejected;
    // A rejected pattern under createOnDemand reports no match, just as it does under create.
    EXPECT_FALSE(rejected.createOnDemand("(a", subject));
    EXPECT_FALSE(rejected.hasMatch(1));
    EXPECT_EQ(rejected.matchCount(), 0);
}

// --- replace ---

struct ReplaceCase {
    const char* name;
    std::string pattern;
    std::string subject;
    bool global;
    std::string replacement;
    std::string expected;
};

class Replace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(Replace, FillsInGroupsAndTheTextAround) {
    const ReplaceCase& c = GetParam();
    RegexMatch m;
    // Only the global flag varies here; case is ignored and multiline is on in every row.
    ASSERT_TRUE(m.create(gbk(c.pattern), gbk(c.subject), false, true, c.global));
    EXPECT_EQ(gbkToUtf8(m.replace(gbk(c.replacement))), c.expected);
    EXPECT_EQ(gbkToUtf8(m.replace(gbk(c.replacement))), c.expected);  // the subject stays
}

// Worked rows: "$2:$1" swaps the two groups. "$&" is the whole match, "$`" the text before it and
// "$'" the text after it. "$$" is one literal dollar. "$2" and "$0" name no group, so they stay
// literal. With one group, "$10" reads as $1 followed by "0", but with ten groups it is group 10,
// and "$01" is group 1. "x*" on "ab" matches empty at bytes 0, 1 and 2, which gives "-a-b-".
INSTANTIATE_TEST_SUITE_P(
    RegexMatch, Replace,
    ::testing::Values(
        ReplaceCase{"Groups", "(\\w+)=(\\w+)", "a=1;b=2", true, "$2:$1", "1:a;2:b"},
        ReplaceCase{"WholeMatch", "b", "abc", true, "[$&]", "a[b]c"},
        ReplaceCase{"BeforeAndAfter", "b", "abc", true, "($`|$')", "a(a|c)c"},
        ReplaceCase{"DollarDollar", "b", "abc", true, "$$1", "a$1c"},
        ReplaceCase{"MissingGroupStaysLiteral", "(b)", "abc", true, "$2$0", "a$2$0c"},
        ReplaceCase{"TwoDigitsFallBackToOne", "(b)", "abc", true, "$10", "ab0c"},
        ReplaceCase{"TwoDigitGroup", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij", true, "$10$01",
                    "ja"},
        ReplaceCase{"TrailingDollar", "b", "abc", true, "x$", "ax$c"},
        ReplaceCase{"NotGlobalReplacesFirst", "o", "foo", false, "0", "f0o"},
        ReplaceCase{"NoMatchLeavesSubject", "z", "中文", true, "x", "中文"},
        ReplaceCase{"EmptyReplacementRemoves", "<[^>]*>", "<b>粗</b>体", true, "", "粗体"},
        ReplaceCase{"ChineseAroundMatches", "(文)", "中文字", true, "【$1】", "中【文】字"},
        ReplaceCase{"EmptyMatches", "x*", "ab", true, "-", "-a-b-"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace varnel::catalogue
