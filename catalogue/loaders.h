// The four list loaders: fetch (or take) a list page, cut its rows out with
// the row patterns and fill the target list. Events run after every row, so a
// handler may start another load meanwhile (it clears and fills the list, then
// this one goes on appending), or close the list: once isGone() is true a load
// leaves the sink alone and returns.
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

// The first three loaders after their fetch: the same clearing, rows and
// message from a page text already in hand (tests, the command-line tool).
void fillRankingList(const Text& pageText, const Text& siteBase, ListSink& list);
void fillLatestUpdates(const Text& pageText, const Text& siteBase, ListSink& list);
void fillSearchPage(const Text& pageText, const Text& siteBase, ListSink& list);

}  // namespace varnel::catalogue
