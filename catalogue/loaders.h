// The list loaders: fetch (or take) a list page, cut its rows out with the
// site's row patterns and fill the target list. While the request waits on the
// network the sink's waitForNetwork() runs, and events run after every row,
// so a handler may start another load meanwhile or close the list: once
// isGone() is true a load leaves the sink alone and returns.
//
// A request that fails is told through showFailure(), never shown as a page
// without rows: a list that shows pages by address (the main list, a result
// page) is emptied, the answer to a search keeps the rows it had, and neither
// shows the search's "nothing found" message. A page that came only in part is
// listed as far as it goes, then told; one cut before its first row failed as
// a whole. An answer with an error status lists nothing, whatever its markup
// holds.
#pragma once

#include <cstddef>

#include "catalogue/list_sink.h"
#include "catalogue/site.h"
#include "text/text.h"

namespace varnel::catalogue {

// A cell shows at most this many bytes of what the page holds there, cut at
// a character's end. No title, name or address comes near it, and a list view
// takes seconds to lay out a cell as long as a page.
inline constexpr std::size_t kMaxCellBytes = 1024;

// "没有找到相关小说，请检查您的查询！" and "提示", in code page 936.
extern const Text kNoNovelFoundMessage;
extern const Text kNoticeTitle;

// What a search list holds after a page without rows; the message shows either way.
enum class WhenEmpty {
    kClearList,  // a result page asked for by address: the list is emptied
    kKeepRows,   // the answer to a search: the rows of the last one stay
};

void loadRankingList(const Text& address, const Site& site, ListSink& list);
void loadLatestUpdates(const Text& address, const Site& site, ListSink& list);
// Clears the list whatever the page holds.
void loadSearchPage(const Text& address, const Site& site, ListSink& list);
// Posts the site's search form for `keyword` (code page 936, as typed) and
// shows the answer, keeping the old rows when it lists none.
void searchByTitle(const Text& keyword, const Site& site, ListSink& list);

// The same clearing, rows and message from a page text already in hand (a
// fetch made elsewhere, tests, the command-line tool).
void fillRankingList(const Text& pageText, const Site& site, ListSink& list);
void fillLatestUpdates(const Text& pageText, const Site& site, ListSink& list);
void showSearchResult(const Text& pageText, const Site& site, WhenEmpty whenEmpty, ListSink& list);

}  // namespace varnel::catalogue
