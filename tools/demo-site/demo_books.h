// The demo site's catalogue: public-domain classics with fixed, derived
// clicks, chapters and update times, so every run serves the same pages.
// All texts here are UTF-8; the pages convert them when they go out.
#pragma once

#include <cstdint>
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
    long updatedMinutesAgo = 0;  // before the catalogue's moment, 2026-12-01 21:30
    std::string updated;         // "YYYY-MM-DD"
};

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

// The fixed scramble every derived figure of the catalogue comes from, so
// each run serves the same pages.
inline std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

}  // namespace varnel::demo
