// The list loaders. Each list page has the request that asks for it and a
// cut that puts the rows of its answer into the list with the site's row
// patterns. The windows make the request without waiting and cut the answer
// a slice at a time (catalogue.h); the command-line tool and the synchronous
// loaders below do both at once.
//
// A request that fails is told through showFailure(), never shown as a page
// without rows: a list that shows pages by address (the main list, a result
// page) is emptied, the answer to a search keeps the rows it had, and neither
// shows the search's "nothing found" message. A page that came only in part is
// listed as far as it goes, then told; one cut before its first row failed as
// a whole. An answer with an error status lists nothing, whatever its markup
// holds.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "catalogue/list_sink.h"
#include "catalogue/regex_match.h"
#include "catalogue/site.h"
#include "text/text.h"
#include "web/fetch_page.h"

namespace varnel::catalogue {

// A cell shows at most this many bytes of what the page holds there, cut at
// a character's end. No title, name or address comes near it, and a list view
// takes seconds to lay out a cell as long as a page.
inline constexpr std::size_t kMaxCellBytes = 1024;

// "没有找到相关小说，请检查您的查询！" and "提示", in code page 936.
extern const Text kNoNovelFoundMessage;
extern const Text kNoticeTitle;

// How a page's rows are laid out in its list.
enum class Layout {
    kRanking,  // the main list: the chapter link's title attribute
    kLatest,   // the main list: the chapter link's text
    kSearch,   // a search list: title with the highlight taken out, author
};

// What a search list holds after a page without rows; the message shows either way.
enum class WhenEmpty {
    kClearList,  // a page asked for by address: the list is emptied
    kKeepRows,   // the answer to a search: the rows of the last one stay
};

// One list page to load: the request that asks for it and how its answer is listed.
struct ListPage {
    web::FetchRequest request;
    Layout layout = Layout::kRanking;
    WhenEmpty whenEmpty = WhenEmpty::kClearList;
};

ListPage rankingPage(const Text& address);
ListPage latestUpdatesPage(const Text& address);
ListPage searchResultPage(const Text& address);
// The site's search form posted for `keywordUtf8` (UTF-8, as typed); its
// answer keeps the old rows when it lists none.
ListPage searchForm(const Site& site, const Text& keywordUtf8);

// What every request of the catalogue keeps to: its bounds, and the
// authorities a secure site's certificate is checked against ("" the system's).
struct FetchPolicy {
    web::FetchLimits limits{};
    std::string caFile{};
};

// Why a request that ended in `outcome` failed, as a list tells it; none for
// a page that came whole. `somethingCame`: part of an answer arrived before the
// exchange broke off or fell silent.
std::optional<FailureKind> failureKindFor(web::Outcome outcome, bool somethingCame);

// What an answer means for a list: the page, or why there is none, or both
// when it came in part.
struct Answer {
    Text page;
    std::optional<LoadFailure> failure;
};
// `address` names the page asked for, as a failure tells it.
Answer answerFor(web::FetchResult result, const Text& address);

// Cuts an answer into a list, a slice at a time, so the rows of a long page
// reach the list while the loop goes on between slices. Each row is matched
// just before it is listed. The answer, the site and the list must outlive it.
class RowCut {
public:
    RowCut(const Answer& answer, const Site& site, Layout layout, WhenEmpty whenEmpty,
           ListSink& list);
    // Cuts rows for about `budget`, at least one, and hands them to the list
    // in one batch. False once the page is in the list, or told as failed;
    // from then on it does nothing.
    bool cutSlice(std::chrono::microseconds budget);
    // Every slice at once.
    void cutAll();

private:
    // The first look: the failure, the empty page, or the list cleared for rows.
    bool begin();

    const Answer& answer_;
    const Site& site_;
    Layout layout_;
    WhenEmpty whenEmpty_;
    ListSink& list_;
    RegexMatch rows_;
    int next_ = 0;  // 0 before the first slice, else the 1-based match it goes on with
    bool ended_ = false;
};

// Fetches the page with fetchPage(), waiting for it, and lists it.
void loadPage(const ListPage& page, const Site& site, ListSink& list,
              const FetchPolicy& policy = {});

// The loaders by name, each a loadPage() of its page.
void loadRankingList(const Text& address, const Site& site, ListSink& list);
void loadLatestUpdates(const Text& address, const Site& site, ListSink& list);
// Clears the list whatever the page holds.
void loadSearchPage(const Text& address, const Site& site, ListSink& list);
// Posts the site's search form for `keywordUtf8` and shows the answer, keeping
// the old rows when it lists none.
void searchByTitle(const Text& keywordUtf8, const Site& site, ListSink& list);

// The same clearing, rows and message for a search result page already in
// hand (a fetch made elsewhere).
void showSearchResult(const Text& pageText, const Site& site, WhenEmpty whenEmpty, ListSink& list);

}  // namespace varnel::catalogue
