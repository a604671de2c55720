#include "catalogue/loaders.h"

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

// One row per match, events after each; stops when the list goes away meanwhile.
void appendRows(const RegexMatch& rows, const Text& siteBase, Layout layout, ListSink& list) {
    const int n = rows.matchCount();
    for (int i = 1; i <= n; ++i) {
        const int r = list.appendRow();
        list.setCell(r, 0, siteBase + rows.subMatchText(i, 1));
        if (layout == Layout::kSearch) {
            // The title with the keyword's highlight markup taken out.
            list.setCell(
                r, 1, rows.subMatchText(i, 2) + rows.subMatchText(i, 3) + rows.subMatchText(i, 4));
            list.setCell(r, 2, rows.subMatchText(i, 6));
        } else {
            list.setCell(r, 1, rows.subMatchText(i, 2));
            // The ranking shows the chapter link's title attribute, the
            // latest-updates page its text.
            list.setCell(r, 2, rows.subMatchText(i, layout == Layout::kRanking ? 4 : 5));
            list.setCell(r, 3, rows.subMatchText(i, 6));
            list.setCell(r, 4, rows.subMatchText(i, 7));
        }
        list.processEvents();
        if (list.isGone()) return;
    }
}

// The main list is cleared whatever the page holds and says nothing when it
// lists no row; a search list tells the user.
void fillList(const Text& pageText, const Site& site, Layout layout, WhenEmpty whenEmpty,
              ListSink& list) {
    if (list.isGone()) return;
    // A copy: a handler run between rows may change the caller's site.
    const Site own = site;  // NOLINT(performance-unnecessary-copy-initialization)
    RegexMatch rows;
    rows.create(layout == Layout::kSearch ? own.searchRowPattern() : own.rankingRowPattern(),
                pageText);
    const bool empty = rows.matchCount() == 0;
    if (!empty || whenEmpty == WhenEmpty::kClearList) list.clearRows();
    if (empty && layout == Layout::kSearch) {
        list.showMessage(kNoNovelFoundMessage, kNoticeTitle);
        return;
    }
    appendRows(rows, own.base(), layout, list);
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
    fillRankingList(web::fetchPage(address), site, list);
}

void loadLatestUpdates(const Text& address, const Site& site, ListSink& list) {
    fillLatestUpdates(web::fetchPage(address), site, list);
}

void loadSearchPage(const Text& address, const Site& site, ListSink& list) {
    showSearchResult(web::fetchPage(address), site, WhenEmpty::kClearList, list);
}

void searchByTitle(const Text& keyword, const Site& site, ListSink& list) {
    const Text body = Site::searchFormBody(keyword);
    const Text page =
        web::fetchPage(
            {.url = site.searchFormAddress(), .method = web::Method::kPost, .postText = body})
            .body;
    showSearchResult(page, site, WhenEmpty::kKeepRows, list);
}

}  // namespace varnel::catalogue
