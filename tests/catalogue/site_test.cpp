// Every address and form the program sends to the site, from one base.
#include "catalogue/site.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "text/codepage.h"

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
        // The keyword's UTF-8 bytes stand as they are: nothing is percent-encoded.
        AddressCase{"SearchFormBody", [] { return Site::searchFormBody(utf8ToGbk("小说")); },
                    "type=&keywords=" + kNovelUtf8},
        AddressCase{"SearchFormBodyEmptyKeyword", [] { return Site::searchFormBody(""); },
                    "type=&keywords="},
        AddressCase{"SearchResultPage",
                    [] { return kSite.searchResultAddress(utf8ToGbk("小说"), 3); },
                    "http://novels.test/search.php?keywords=" + kNovelUtf8 + "&type=0&page=3"},
        AddressCase{"SearchResultPageZeroSpecialCharacters",
                    [] { return kSite.searchResultAddress("a&b =#", 0); },
                    "http://novels.test/search.php?keywords=a&b =#&type=0&page=0"},
        AddressCase{"SearchResultEmptyKeyword", [] { return kSite.searchResultAddress("", 2); },
                    "http://novels.test/search.php?keywords=&type=0&page=2"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace varnel::catalogue
