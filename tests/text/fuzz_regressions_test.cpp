// Inputs the fuzz targets found, kept as ordinary cases.
#include <gtest/gtest.h>

#include "text/codepage.h"

namespace varnel {
namespace {

struct IgnorableCase {
    const char* name;
    const char* utf8;
};

class IgnorableCharacterTest : public testing::TestWithParam<IgnorableCase> {};

// ICU's default substitution silently dropped characters that are "default
// ignorable" and missing from code page 936; the Windows converter writes
// its default character for them like for any other missing character.
TEST_P(IgnorableCharacterTest, MissingFromCodePageBecomesQuestionMark) {
    EXPECT_EQ(utf8ToGbk(GetParam().utf8), "?");
    EXPECT_EQ(utf8ToGbk(std::string("a") + GetParam().utf8 + "b"), "a?b");
}

INSTANTIATE_TEST_SUITE_P(FoundByFuzzing, IgnorableCharacterTest,
                         testing::Values(IgnorableCase{"CombiningGraphemeJoiner", "\xCD\x8F"},
                                         IgnorableCase{"ZeroWidthSpace", "\xE2\x80\x8B"},
                                         IgnorableCase{"ZeroWidthJoiner", "\xE2\x80\x8D"},
                                         IgnorableCase{"ByteOrderMark", "\xEF\xBB\xBF"},
                                         IgnorableCase{"VariationSelector", "\xEF\xB8\x8F"},
                                         IgnorableCase{"TagOutsideTheBmp", "\xF3\xA0\x80\x81"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(IgnorableCharacter, MappedByBestFitStaysMapped) {
    EXPECT_EQ(utf8ToGbk("a\xC2\xAD"
                        "b"),
              "a-b");  // soft hyphen
}

}  // namespace
}  // namespace varnel
