// What the user reads of a page on its way: that it loads, or that it could
// not be listed, or came only in part; which page, then what happened, in
// code page 936.
#pragma once

#include <cstdint>

#include "catalogue/list_sink.h"
#include "text/text.h"

namespace varnel::app {

// Names of the pages, as the notices give them and as a screen reader names
// the list that shows them.
Text rankingPageName(std::int32_t page);       // "排行榜第 3 页"
Text latestUpdatesName();                      // "最新更新"
Text searchName();                             // "搜索"
Text searchResultPageName(std::int32_t page);  // "搜索结果第 2 页"
// The lists before their first page, and the answer to a search.
Text rankingName();        // "排行榜"
Text searchResultsName();  // "搜索结果"

// "正在载入排行榜第 3 页…"; for the search, "正在搜索…".
Text loadingText(const Text& page);

// "排行榜第 3 页：无法连接到网站。" and the like; without a page name, the
// reason alone.
Text failureText(const catalogue::LoadFailure& failure, const Text& page);

}  // namespace varnel::app
