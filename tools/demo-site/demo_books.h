// The demo site's catalogue: public-domain classics with fixed, derived
// clicks, chapters and update times, so every run serves the same pages.
// All texts here are UTF-8; the pages convert them when they go out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace varnel::demo {

struct DemoNovel {
    int id = 0;  // path "book/<id>"
    std::string title;
    std::string author;
    int authorId = 0;  // path "author/<authorId>"
    int chapters = 0;
    bool classicStyle = false;  // "第N回" rather than "第N章"
    long clicks = 0;
    long updatedMinutesAgo = 0;  // before kCatalogueNow
    std::string updated;         // "YYYY-MM-DD"
};

// The moment the catalogue's update times count back from.
inline constexpr std::string_view kCatalogueNow = "2026-12-01 21:30";

inline constexpr int kRankingPageSize = 30;
inline constexpr int kLatestPageSize = 30;
inline constexpr int kSearchPageSize = 10;

// In catalogue order (ids ascending).
const std::vector<DemoNovel>& demoNovels();
// Most clicked first.
const std::vector<const DemoNovel*>& rankingOrder();
// Most recently updated first.
const std::vector<const DemoNovel*>& latestOrder();
// Titles containing the UTF-8 keyword, in catalogue order; none for "".
std::vector<const DemoNovel*> searchTitles(std::string_view keyword);

const DemoNovel* findNovel(int id);
// The novels of one author, in catalogue order; empty for an unknown id.
std::vector<const DemoNovel*> novelsOfAuthor(int authorId);

// "第一百二十回 <title>" or "第三章 <title>", 1 <= chapter <= novel.chapters.
std::string chapterName(const DemoNovel& novel, int chapter);
// 1 -> "一", 10 -> "十", 120 -> "一百二十", 1010 -> "一千零一十" (1..9999).
std::string chineseNumber(int n);

}  // namespace varnel::demo
