// Inputs the fuzz targets found, kept as ordinary cases.
#include <gtest/gtest.h>

#include <ostream>

#include "text/codepage.h"

namespace varnel {
namespace {

struct IgnorableCase {
    const char* name;
    const char* utf8;
};

void PrintTo(const IgnorableCase& c, std::ostream* os) { *os << c.name; }

class IgnorableCharacterTest : public testing::TestWithParam<IgnorableCase> {};

// ICU's default substitution silently dropped characters that are "default
// ignorable" and missing from code page 936; a missing character becomes "?"
// whatever its Unicode properties, so the reader sees that one stood there.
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
                                         IgnorableCase{"TagOutsideTheBmp", "\xF3\xA0\x80\x81"}));

TEST(IgnorableCharacter, MappedByBestFitStaysMapped) {
    EXPECT_EQ(utf8ToGbk("a\xC2\xAD"
                        "b"),
              "a-b");  // soft hyphen
}

}  // namespace
}  // namespace varnel
