#include <gtest/gtest.h>

#include "text/codepage.h"
#include "web/keyword.h"

namespace varnel::web {
namespace {

TEST(KeywordToUtf8, ExactBytes) {
    EXPECT_EQ(keywordToUtf8("abc"), "abc");
    EXPECT_EQ(keywordToUtf8("\xD0\xA1\xCB\xB5"), "\xE5\xB0\x8F\xE8\xAF\xB4");  // 小说
    EXPECT_EQ(keywordToUtf8("a&b =#"), "a&b =#");
    EXPECT_EQ(keywordToUtf8(""), "");
    // A long keyword of two-byte characters: three UTF-8 bytes each.
    Text many;
    for (int i = 0; i < 200; ++i) many += "\xD0\xA1";
    EXPECT_EQ(keywordToUtf8(many).size(), 600U);
}

TEST(ToWide, UnitsEndWithOneZeroUnit) {
    EXPECT_EQ(toWide("\xD0\xA1\xCB\xB5", CodePage::kGbk), Bytes("\x0F\x5C\xF4\x8B\x00\x00", 6));
    EXPECT_EQ(toWide("", CodePage::kGbk), Bytes("\x00\x00", 2));
    // The default code page is UTF-8.
    EXPECT_EQ(toWide("\xE5\xB0\x8F\xE8\xAF\xB4"), Bytes("\x0F\x5C\xF4\x8B\x00\x00", 6));
}

TEST(ToNarrow, StopsAtTheFirstZeroUnit) {
    const Bytes wide("\x0F\x5C\xF4\x8B\x00\x00\x41\x00", 8);
    EXPECT_EQ(toNarrow(wide), "\xD0\xA1\xCB\xB5");  // by default into code page 936
    EXPECT_EQ(toNarrow(wide, CodePage::kUtf8), "\xE5\xB0\x8F\xE8\xAF\xB4");
    // A character code page 936 lacks comes out whole in UTF-8.
    EXPECT_EQ(toNarrow(toWide("\xF0\xA0\x80\x80\xE4\xB8\x80"), CodePage::kUtf8),
              "\xF0\xA0\x80\x80\xE4\xB8\x80");
}

}  // namespace
}  // namespace varnel::web
