// Every address and form the program sends to the site, from one base.
#include "catalogue/site.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace varnel::catalogue {
namespace {

const Site kSite("http://novels.test/");
// "小说" in UTF-8, as the site takes it.
const std::string kNovelUtf8 = "\xE5\xB0\x8F\xE8\xAF\xB4";

struct AddressCase {
    const char* name;
    std::function<Text()> build;
    std::string expected;
};

class SiteAddresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(SiteAddresses, AreTheSiteBaseAndTheRule) {
    EXPECT_EQ(GetParam().build(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Site, SiteAddresses,
    ::testing::Values(
        AddressCase{"RankingAtStartHasNoHtmlEnding", [] { return kSite.rankingStartAddress(1); },
                    "http://novels.test/click_top.php?1&page=1"},
        AddressCase{"RankingPage", [] { return kSite.rankingPageAddress(12); },
                    "http://novels.test/click_top.php?1&page=12.html"},
        AddressCase{"RankingPageNegative", [] { return kSite.rankingPageAddress(-3); },
                    "http://novels.test/click_top.php?1&page=-3.html"},
        AddressCase{"RankingHome", [] { return kSite.rankingHomeAddress(); },
                    "http://novels.test/click_top.php?1&page=1.html"},
        AddressCase{"LatestUpdates", [] { return kSite.latestUpdatesAddress(); },
                    "http://novels.test/last_update.php?1&page=1.html"},
        AddressCase{"SearchForm", [] { return kSite.searchFormAddress(); },
                    "http://novels.test/search.php?"},
        // The keyword's UTF-8 bytes of Chinese text stand as they are.
        AddressCase{"SearchFormBody", [] { return Site::searchFormBody("小说"); },
                    "type=&keywords=" + kNovelUtf8},
        AddressCase{"SearchFormBodyEmptyKeyword", [] { return Site::searchFormBody(""); },
                    "type=&keywords="},
        AddressCase{"SearchResultPage", [] { return kSite.searchResultAddress("小说", 3); },
                    "http://novels.test/search.php?keywords=" + kNovelUtf8 + "&type=0&page=3"},
        AddressCase{"SearchResultPageZeroSpecialCharacters",
                    [] { return kSite.searchResultAddress("a&b =#", 0); },
                    "http://novels.test/search.php?keywords=a%26b%20%3D%23&type=0&page=0"},
        AddressCase{"SearchResultEmptyKeyword", [] { return kSite.searchResultAddress("", 2); },
                    "http://novels.test/search.php?keywords=&type=0&page=2"}),
    [](const auto& row) { return std::string(row.param.name); });

// The keyword as the form body and the result address carry it: only the bytes
// that would change the form or the address are percent-encoded.
struct KeywordCase {
    const char* name;
    std::string keywordUtf8;
    std::string sent;
};

void PrintTo(const KeywordCase& c, std::ostream* os) { *os << c.name; }

class KeywordBytes : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(KeywordBytes, StandInTheFormAndTheAddress) {
    const KeywordCase& c = GetParam();
    EXPECT_EQ(Site::searchFormBody(c.keywordUtf8), "type=&keywords=" + c.sent);
    EXPECT_EQ(kSite.searchResultAddress(c.keywordUtf8, 2),
              "http://novels.test/search.php?keywords=" + c.sent + "&type=0&page=2");
}

INSTANTIATE_TEST_SUITE_P(
    Site, KeywordBytes,
    ::testing::Values(
        KeywordCase{"Plus", "C++", "C%2B%2B"}, KeywordCase{"Percent", "100%", "100%25"},
        KeywordCase{"AmpersandAndEquals", "a&type=1", "a%26type%3D1"},
        KeywordCase{"Hash", "#1", "%231"}, KeywordCase{"BlankAndTab", "a b\t", "a%20b%09"},
        KeywordCase{"ControlBytes", "x\x01\x1F\x7Fy", "x%01%1F%7Fy"},
        // A second "?" in the address would read as the start of the query.
        KeywordCase{"QuestionMark", "a?b", "a%3Fb"},
        KeywordCase{"OtherPunctuationAsIs", "a/c:d@e!$'()*,;~", "a/c:d@e!$'()*,;~"},
        KeywordCase{"ChineseAsUtf8", "小说 2", kNovelUtf8 + "%202"},
        // Characters code page 936 lacks go as their UTF-8, never as "?".
        KeywordCase{"HangulAsUtf8", "한국", "\xED\x95\x9C\xEA\xB5\xAD"},
        KeywordCase{"EmojiAsUtf8", "😀", "\xF0\x9F\x98\x80"},
        KeywordCase{"ExtensionBAsUtf8", "𠮷", "\xF0\xA0\xAE\xB7"}, KeywordCase{"Empty", "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace varnel::catalogue
