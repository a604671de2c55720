/*
 * Checks the helpers of text/text.h on short literal inputs: one-based searching, cutting,
 * splitting, trimming, number conversion and case-blind prefix tests.
 */
#include <gtest/gtest.h>

#include "text/text.h"

namespace varnel {
namespace {

// Positions count from 1, and the third argument is a one-based start: from 4 in "abcabc" the next
// "c" is at 6, and a start of -5 still finds the first at 3. With the fourth argument true, "abc"
// matches "ABC" at 4; false keeps case and finds nothing.
TEST(TextPrimitives, FindIsOneBasedAndMinusOneWhenMissing) {
    EXPECT_EQ(find("abcabc", "c"), 3);
    EXPECT_EQ(find("abcabc", "c", 4), 6);
    EXPECT_EQ(find("abcabc", "c", -5), 3);
    EXPECT_EQ(find("abcabc", "x"), -1);
    EXPECT_EQ(find("abcABC", "abc", 2, true), 4);
    EXPECT_EQ(find("abcABC", "abc", 2, false), -1);
    EXPECT_EQ(findLast("abcabc", "b"), 5);
}

// Cuts clamp to the text: left past the end gives all of it, and right with a negative count gives
// nothing. split keeps empty fields between separators but yields none for an empty text.
// bytesToText stops at the first zero byte.
TEST(TextPrimitives, CutsAndSplits) {
    EXPECT_EQ(left("abc", 5), "abc");
    EXPECT_EQ(left("abc", 0), "");
    EXPECT_EQ(right("abc", 2), "bc");
    EXPECT_EQ(right("abc", -1), "");
    EXPECT_EQ(mid("abcdef", 2, 3), "bcd");
    EXPECT_EQ(split("", ";").size(), 0U);
    EXPECT_EQ(split("a;;b", ";"), (TextArray{"a", "", "b"}));
    EXPECT_EQ(trim("  a b \t"), "a b");
    EXPECT_EQ(removeSpaces(" a b "), "ab");
    EXPECT_EQ(replaceAll("a#b#", "#", "\""), "a\"b\"");
    EXPECT_EQ(bytesToText(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(toInt(" 42"), 42);
    EXPECT_EQ(toText(-7), "-7");
}

// withoutLineEnd drops a single line end, so "a\n\n" keeps one "\n".
TEST(TextPrimitives, PrefixesIgnoringCaseAndLineEnds) {
    EXPECT_TRUE(startsWithIgnoringCase("Content-Type: a", "content-TYPE:"));
    EXPECT_FALSE(startsWithIgnoringCase("Content", "content-type:"));
    // Only ASCII letters fold: code page 936 bytes stay as they are.
    EXPECT_FALSE(startsWithIgnoringCase("\xC1\xA1", "\xE1\xA1"));
    EXPECT_EQ(withoutLineEnd("a\r\n"), "a");
    EXPECT_EQ(withoutLineEnd("a\n"), "a");
    EXPECT_EQ(withoutLineEnd("a\r"), "a");
    EXPECT_EQ(withoutLineEnd("a\n\n"), "a\n");
}

}  // namespace
}  // namespace varnel
