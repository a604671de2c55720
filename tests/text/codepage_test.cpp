#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "text/codepage.h"

namespace varnel {
namespace {

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct GbkCase {
    const char* name;
    Bytes utf8;
    Bytes gbk;
};

void PrintTo(const GbkCase& c, std::ostream* os) { *os << c.name; }

class Utf8ToGbkTest : public testing::TestWithParam<GbkCase> {};

TEST_P(Utf8ToGbkTest, MapsToCodePage936) { EXPECT_EQ(utf8ToGbk(GetParam().utf8), GetParam().gbk); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToGbkTest,
    testing::Values(
        GbkCase{"Ascii", "abc <a href=\"/x\">", "abc <a href=\"/x\">"},
        GbkCase{"Chinese", "小说", "\xD0\xA1\xCB\xB5"}, GbkCase{"Empty", "", ""},
        GbkCase{"Euro", "\xE2\x82\xAC", "\x80"},
        GbkCase{"MissingCharacterIsQuestionMark",
                "a\xED\x95\x9C"
                "b",
                "a?b"},
        GbkCase{"OutsideTheBmpIsOneQuestionMark", "\xF0\x9F\x98\x80", "?"},
        GbkCase{"InvalidByteIsReplacement",
                "a\xFF"
                "b",
                "a?b"},
        GbkCase{"TruncatedSequenceAtEnd", "a\xE5\xB0", "a?"},
        GbkCase{"BaseAndMarkComposed", "e\xCC\x81", "\xA8\xA6"},
        // Kana with the voicing marks U+3099 and U+309A.
        GbkCase{"VoicedKana", "か\xE3\x82\x99", "\xA4\xAC"},
        GbkCase{"SemiVoicedKana", "は\xE3\x82\x9A", "\xA4\xD1"},
        // u + diaeresis + acute is the pinyin letter; the other order is not.
        GbkCase{"TwoMarksInTurn", "u\xCC\x88\xCC\x81", "\xA8\xB6"},
        GbkCase{"TwoMarksOtherOrder", "u\xCC\x81\xCC\x88", "\xA8\xB2?"},
        GbkCase{"MarkWithoutComposite", "x\xCC\x81", "x?"},
        GbkCase{"MarkWithoutBase",
                "\xCC\x81"
                "a",
                "?a"},
        // A compatibility ideograph keeps its own code when a mark
        // stands elsewhere in the text, and when none does.
        GbkCase{"CompatibilityIdeographKept", "\xEF\xA8\x8C e\xCC\x81", "\xFE\x40 \xA8\xA6"},
        GbkCase{"CompatibilityIdeographAlone", "\xEF\xA8\x8C", "\xFE\x40"},
        GbkCase{"ZeroByteKept", Bytes("a\0b", 3), Bytes("a\0b", 3)},
        // A character composes with its first 30 marks; marks past
        // them stay as they are. U+0316 does not stand between
        // "e" and U+0301.
        GbkCase{"ThirtiethMarkComposed", "e" + repeated("\xCC\x96", 29) + "\xCC\x81",
                "\xA8\xA6" + std::string(29, '?')},
        GbkCase{"MarkPastTheThirtiethLeftAsItIs", "e" + repeated("\xCC\x96", 30) + "\xCC\x81",
                "e" + std::string(31, '?')},
        // One cluster of two alternating classes, far longer than a piece.
        GbkCase{"LongAlternatingMarkRun", "a" + repeated("\xCC\x81\xCC\x96", 50'000) + "b",
                "\xA8\xA2" + std::string(99'999, '?') + "b"}));

// Long texts are converted in pieces; a piece may end anywhere in a text
// made of copies of one sample, which converts as the copies do.
TEST(CodePage, LongTextConvertsAsItsParts) {
    // Starts with a character that is no mark and ends where no sequence goes
    // on: a composed accent, a voiced kana, Chinese, an invalid and a cut
    // sequence, a character outside the BMP, marks past the thirtieth.
    const std::string sample = "e\xCC\x81\xE5\xB0\x8F\xE3\x81\x8B\xE3\x82\x99 \xFF\x80\xE5\xB0!" +
                               repeated("\xCC\x96", 31) +
                               "\xCC\x81\xF0\x9F\x98\x80u\xCC\x88\xCC\x81.";
    const Bytes gbk = utf8ToGbk(sample);
    ASSERT_EQ(gbk.substr(0, 2), "\xA8\xA6");
    for (const std::size_t prefix : {std::size_t{0}, std::size_t{1}, std::size_t{16383}}) {
        const std::string head(prefix, 'a');
        EXPECT_EQ(utf8ToGbk(head + repeated(sample, 3000)), head + repeated(gbk, 3000))
            << "after " << prefix << " bytes";
        const std::u16string units = toUtf16(head + repeated(sample, 3000), CodePage::kUtf8);
        EXPECT_EQ(fromUtf16(units, CodePage::kGbk), head + repeated(gbk, 3000));
    }
    // A lead byte, a pair that is no character, the euro sign, Chinese.
    const std::string gbkSample = "\x81 \xA1\x7F\x80\xD0\xA1\xCB\xB5x";
    EXPECT_EQ(gbkToUtf8(repeated(gbkSample, 20'000)), repeated(gbkToUtf8(gbkSample), 20'000));
}

TEST(Utf8ToUtf16, UnitsWithoutTerminatorAndReplacementForInvalidBytes) {
    EXPECT_EQ(utf8ToUtf16("a\xE5\xB0\x8F"), Bytes("a\x00\x0F\x5C", 4));
    EXPECT_EQ(utf8ToUtf16("a\xFF"), Bytes("a\x00\xFD\xFF", 4));
    EXPECT_EQ(utf8ToUtf16(""), "");
    EXPECT_EQ(toUtf16("\xC0\xAF", CodePage::kUtf8), std::u16string(u"\uFFFD\uFFFD"));
}

TEST(Utf16Bytes, EitherByteOrderAndAnOddByteLeftOut) {
    EXPECT_EQ(utf16LeBytes(u"\u5C0F"), Bytes("\x0F\x5C", 2));
    EXPECT_EQ(utf16Units("\x0F\x5C\x41", false), std::u16string(u"\u5C0F"));
    EXPECT_EQ(utf16Units("\x5C\x0F", true), std::u16string(u"\u5C0F"));
}

TEST(CodePage, ChineseTextRoundTrips) {
    const std::string utf8 = "第一章 小说排行榜，最新更新！《书名》作者：某人 2024-01-01";
    const Bytes gbk = utf8ToGbk(utf8);
    EXPECT_EQ(gbk.size(), 23U * 2 + 12);  // 23 two-byte characters, 12 ASCII bytes
    EXPECT_EQ(gbkToUtf8(gbk), utf8);
    EXPECT_EQ(fromUtf16(toUtf16(gbk, CodePage::kGbk), CodePage::kGbk), gbk);
    EXPECT_EQ(fromUtf16(toUtf16(gbk, CodePage::kAnsi), CodePage::kUtf8), utf8);
    // A lone lead byte cannot be decoded.
    EXPECT_EQ(gbkToUtf8("a\x81"), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace varnel
