// The four list loaders: fetch (or take) a list page, cut its rows out with
// the row patterns and fill the target list.
#pragma once

#include "catalogue/list_sink.h"
#include "text/text.h"

namespace varnel::catalogue {

// "没有找到相关小说，请检查您的查询！" and "提示", in code page 936.
extern const Text kNoNovelFoundMessage;
extern const Text kNoticeTitle;

// siteBase goes into the patterns as it stands (its dots match any character).
Text rankingRowPattern(const Text& siteBase);
Text searchRowPattern(const Text& siteBase);

void loadRankingList(const Text& address, const Text& siteBase, ListSink& list);
void loadLatestUpdates(const Text& address, const Text& siteBase, ListSink& list);
void loadSearchPage(const Text& address, const Text& siteBase, ListSink& list);
void showSearchResult(const Text& pageText, const Text& siteBase, ListSink& list);

}  // namespace varnel::catalogue
