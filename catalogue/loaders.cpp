#include "catalogue/loaders.h"

#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "catalogue/regex_match.h"
#include "web/fetch_page.h"

namespace varnel::catalogue {

// Code page 936 bytes, spelled out so no conversion runs during static initialisation.
// "没有找到相关小说，请检查您的查询！"
const Text kNoNovelFoundMessage =
    "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD\xCF\xE0\xB9\xD8\xD0\xA1\xCB\xB5\xA3\xAC\xC7\xEB\xBC\xEC"
    "\xB2\xE9\xC4\xFA\xB5\xC4\xB2\xE9\xD1\xAF\xA3\xA1";
// "提示"
const Text kNoticeTitle = "\xCC\xE1\xCA\xBE";

namespace {

enum class Layout { kRanking, kLatest, kSearch };

// How much of the start of `text` fits in `room` bytes, ending at a
// character's end.
std::size_t fitting(std::string_view text, std::size_t room) {
    if (text.size() <= room) return text.size();
    std::size_t end = 0;
    while (end < text.size()) {
        const auto lead = static_cast<unsigned char>(text[end]);
        const std::size_t length = lead >= 0x81 && lead <= 0xFE && end + 1 < text.size() ? 2 : 1;
        if (end + length > room) break;
        end += length;
    }
    return end;
}

// A cell holds at most kMaxCellBytes of its text.
Text cellText(Text text) {
    text.resize(fitting(text, kMaxCellBytes));
    return text;
}

// A cell of texts one after another.
Text cellText(std::initializer_list<std::string_view> texts) {
    Text cell;
    for (const std::string_view text : texts) {
        const std::size_t end = fitting(text, kMaxCellBytes - cell.size());
        cell.append(text.substr(0, end));
        if (end < text.size()) break;
    }
    return cell;
}

// One row per match, events after each; stops when the list goes away
// meanwhile. Each row is matched just before it is shown, so events run
// between the rows of a long page and not only once it is matched whole.
void appendRows(const RegexMatch& rows, const Text& siteBase, Layout layout, ListSink& list) {
    for (int i = 1; rows.hasMatch(i); ++i) {
        const int r = list.appendRow();
        list.setCell(r, 0, cellText({siteBase, rows.subMatchText(i, 1)}));
        if (layout == Layout::kSearch) {
            // The title with the keyword's highlight markup taken out.
            list.setCell(r, 1,
                         cellText({rows.subMatchText(i, 2), rows.subMatchText(i, 3),
                                   rows.subMatchText(i, 4)}));
            list.setCell(r, 2, cellText(rows.subMatchText(i, 6)));
        } else {
            list.setCell(r, 1, cellText(rows.subMatchText(i, 2)));
            // The ranking shows the chapter link's title attribute, the
            // latest-updates page its text.
            list.setCell(r, 2, cellText(rows.subMatchText(i, layout == Layout::kRanking ? 4 : 5)));
            list.setCell(r, 3, cellText(rows.subMatchText(i, 6)));
            list.setCell(r, 4, cellText(rows.subMatchText(i, 7)));
        }
        list.processEvents();
        if (list.isGone()) return;
    }
}

// The main list is cleared whatever the page holds and says nothing when it
// lists no row; a search list tells the user. A page that came in part is
// listed as far as it goes, and then said to be incomplete.
void fillList(const Text& pageText, const Site& site, Layout layout, WhenEmpty whenEmpty,
              ListSink& list, const std::optional<LoadFailure>& partial = std::nullopt) {
    if (list.isGone()) return;
    // A copy: a handler run between rows may change the caller's site.
    const Site own = site;  // NOLINT(performance-unnecessary-copy-initialization)
    RegexMatch rows;
    // The page outlives the match object, which only looks at it.
    rows.createOnDemand(
        layout == Layout::kSearch ? own.searchRowPattern() : own.rankingRowPattern(), pageText);
    const bool empty = !rows.hasMatch(1);
    if (empty && partial) {
        // Cut before its first row: a failed load, not a list that may be incomplete.
        LoadFailure failure = *partial;
        failure.beforeFirstRow = true;
        if (whenEmpty == WhenEmpty::kClearList) list.clearRows();
        if (!list.isGone()) list.showFailure(failure);
        return;
    }
    if (!empty || whenEmpty == WhenEmpty::kClearList) list.clearRows();
    if (empty && layout == Layout::kSearch && !partial) {
        list.showMessage(kNoNovelFoundMessage, kNoticeTitle);
        return;
    }
    appendRows(rows, own.base(), layout, list);
    if (partial && !list.isGone()) list.showFailure(*partial);
}

// What the page request brought: the page, or why there is none.
struct Fetched {
    Text page;
    std::optional<LoadFailure> failure;
    bool cancelled = false;  // the list went away meanwhile
};

// The request, waiting on the network through the list, and what its outcome
// means for the list.
Fetched fetchFor(web::FetchRequest request, ListSink& list) {
    request.onWait = [&list] { return list.waitForNetwork(); };
    const Text address = request.url;
    web::FetchResult result = web::fetchPage(request);
    Fetched fetched;
    const auto fail = [&](FailureKind kind) {
        fetched.failure = LoadFailure{.kind = kind, .status = result.status, .address = address};
    };
    switch (result.outcome) {
        case web::Outcome::kOk:
            break;
        case web::Outcome::kCancelled:
            fetched.cancelled = true;
            return fetched;
        case web::Outcome::kCannotConnect:
            fail(FailureKind::kCannotConnect);
            break;
        case web::Outcome::kTimedOut:
        case web::Outcome::kConnectionLost:
            // Nothing at all came back: the site did not answer; part of an
            // answer: the list may be incomplete.
            fail(result.body.empty() && result.status == 0 ? FailureKind::kNoAnswer
                                                           : FailureKind::kCutShort);
            break;
        case web::Outcome::kBodyCut:
            fail(FailureKind::kTooLarge);
            break;
        case web::Outcome::kHttpError:
            fail(FailureKind::kHttpError);
            break;
        case web::Outcome::kBadRedirect:
            fail(FailureKind::kBadRedirect);
            break;
        case web::Outcome::kBadCertificate:
            fail(FailureKind::kBadCertificate);
            break;
    }
    // An error page is no list, whatever rows its markup may hold.
    if (result.status >= 400) fail(FailureKind::kHttpError);
    fetched.page = std::move(result.body);
    return fetched;
}

// A fetched page into the list: the rows, or the failure in words.
void showFetched(const Fetched& fetched, const Site& site, Layout layout, WhenEmpty whenEmpty,
                 ListSink& list) {
    if (fetched.cancelled || list.isGone()) return;
    if (fetched.failure && !fetched.failure->partial()) {
        // A list that shows the page asked for shows that it has nothing; the
        // answer to a search keeps the rows the user had.
        if (whenEmpty == WhenEmpty::kClearList) list.clearRows();
        if (!list.isGone()) list.showFailure(*fetched.failure);
        return;
    }
    fillList(fetched.page, site, layout, whenEmpty, list, fetched.failure);
}

}  // namespace

void fillRankingList(const Text& pageText, const Site& site, ListSink& list) {
    fillList(pageText, site, Layout::kRanking, WhenEmpty::kClearList, list);
}

void fillLatestUpdates(const Text& pageText, const Site& site, ListSink& list) {
    fillList(pageText, site, Layout::kLatest, WhenEmpty::kClearList, list);
}

void showSearchResult(const Text& pageText, const Site& site, WhenEmpty whenEmpty, ListSink& list) {
    fillList(pageText, site, Layout::kSearch, whenEmpty, list);
}

void loadRankingList(const Text& address, const Site& site, ListSink& list) {
    showFetched(fetchFor({.url = address}, list), site, Layout::kRanking, WhenEmpty::kClearList,
                list);
}

void loadLatestUpdates(const Text& address, const Site& site, ListSink& list) {
    showFetched(fetchFor({.url = address}, list), site, Layout::kLatest, WhenEmpty::kClearList,
                list);
}

void loadSearchPage(const Text& address, const Site& site, ListSink& list) {
    showFetched(fetchFor({.url = address}, list), site, Layout::kSearch, WhenEmpty::kClearList,
                list);
}

void searchByTitle(const Text& keyword, const Site& site, ListSink& list) {
    const Fetched fetched = fetchFor({.url = site.searchFormAddress(),
                                      .method = web::Method::kPost,
                                      .postText = Site::searchFormBody(keyword)},
                                     list);
    showFetched(fetched, site, Layout::kSearch, WhenEmpty::kKeepRows, list);
}

}  // namespace varnel::catalogue
