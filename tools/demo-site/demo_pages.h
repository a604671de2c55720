// The demo site's pages, built in memory as UTF-8 HTML. The site converts the
// pages it announces as gbk before sending them.
#pragma once

#include <string>
#include <string_view>

#include "tools/demo-site/demo_books.h"

namespace varnel::demo {

struct PageContext {
    std::string base;        // "http://HOST:PORT/", in every link
    bool returning = false;  // the visitor cookie came with the request
};

// One row of the ranking and latest-updates lists (the markup the program's
// ranking row pattern reads), ending with a line feed.
std::string rankingRow(const std::string& base, const DemoNovel& novel);
// One search result row (the markup of the search row pattern); the first
// occurrence of `keyword` in the title is highlighted.
std::string searchRow(const std::string& base, const DemoNovel& novel, std::string_view keyword);

// `page` 0 (or past the end) gives the page frame with an empty list.
std::string rankingPage(const PageContext& context, int page);
std::string latestPage(const PageContext& context, int page);
std::string searchPage(const PageContext& context, std::string_view keyword, int page);
std::string homePage(const PageContext& context);
std::string novelPage(const PageContext& context, const DemoNovel& novel);
std::string chapterPage(const PageContext& context, const DemoNovel& novel, int chapter);
// Empty text for an author without novels.
std::string authorPage(const PageContext& context, int authorId);
std::string errorPage(const PageContext& context, int status, std::string_view message);

// The charset the pages above announce: all "gbk" except the latest updates.
inline constexpr std::string_view kSiteCharset = "gbk";
inline constexpr std::string_view kLatestCharset = "utf-8";

}  // namespace varnel::demo
