/*
 * Checks mergeCookies, which returns the merged cookie text and also rewrites both of its
 * arguments in place, and checks the small name, list and dedupe helpers beside it.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "web/cookies.h"

namespace varnel::web {
namespace {

struct MergeCase {
    const char* name;
    const char* cookieText;
    const char* newCookies;
    const char* merged;
    const char* newAfter;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MergeCookiesTest : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeCookiesTest, MergesAndRewritesBoth) {
    const MergeCase& c = GetParam();
    Text cookieText = c.cookieText;
    Text newCookies = c.newCookies;
    // Besides returning it, the merge replaces cookieText with the merged text and newCookies with
    // its own pieces rejoined by ";" with no blank.
    EXPECT_EQ(mergeCookies(cookieText, newCookies), c.merged);
    EXPECT_EQ(cookieText, c.merged);
    EXPECT_EQ(newCookies, c.newAfter);
}

// Response pieces come first, then old pieces whose names it lacks: "a=1; b=2" with "b=3; c=4"
// gives "b=3; c=4; a=1". A value of "deleted" hides the old name and is itself left out.
INSTANTIATE_TEST_SUITE_P(
    Examples, MergeCookiesTest,
    testing::Values(
        MergeCase{"ResponseFirstThenOldNames", "a=1; b=2", "b=3; c=4", "b=3; c=4; a=1", "b=3;c=4"},
        MergeCase{"DeletedHidesOldAndGoes", "sid=abc; u=1", "sid=deleted", "u=1", "sid=deleted"},
        MergeCase{"OldDeletedDropped", "a=deleted; b=2", "", "b=2", ""},
        MergeCase{"ShortPieceNeverDeleted", "deleted", "", "deleted", ""},
        MergeCase{"BareMarkIsDeleted", "=deleted; a=1", "", "a=1", ""},
        MergeCase{"FirstOldPieceOfANameWins", "a=1; b=2; a=3", "", "a=1; b=2", ""},
        MergeCase{"SameNameDifferentValuesStay", "", "a=1; a=2", "a=1; a=2", "a=1;a=2"},
        MergeCase{"ExactRepeatsDropped", "", "a=1; a=1", "a=1", "a=1;a=1"},
        MergeCase{"NamesAreCaseSensitive", "SID=1", "sid=2", "sid=2; SID=1", "sid=2"},
        MergeCase{"BlanksRemoved", "v=x y", "", "v=xy", ""},
        MergeCase{"ValueHoldsEquals", "t=a=b", "t=c", "t=c", "t=c"},
        MergeCase{"EmptyPiecesDropped", "a=1;", "b=2; ", "b=2; a=1", "b=2;"},
        MergeCase{"BothEmpty", "", "", "", ""}));

TEST(CookieHelpers, NamesListsAndDedupe) {
    EXPECT_EQ(cookieName(" a =1"), "a");
    EXPECT_EQ(cookieName("flag"), "flag");
    EXPECT_TRUE(hasCookieName({"x=1", "a=2"}, "a"));
    EXPECT_FALSE(hasCookieName({}, "a"));
    // The index of the last match, so 2 here, and -1 when nothing matches.
    EXPECT_EQ(indexOfText({"a", "b", "b"}, "b"), 2);
    EXPECT_EQ(indexOfText({"a"}, "c"), -1);
    // Only the first of each repeated piece stays, in its original order.
    EXPECT_EQ(dedupePieces("a; b; a; c; b", "; "), "a; b; c");
    EXPECT_EQ(dedupePieces("", "; "), "");
}

}  // namespace
}  // namespace varnel::web
