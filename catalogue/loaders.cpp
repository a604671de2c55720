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

// "作者："
constexpr const char* kAuthorLabel = "\xD7\xF7\xD5\xDF\xA3\xBA";

enum class Layout { kRanking, kLatest, kSearch };

// One row per match, events after each; false when the list went away meanwhile.
bool appendRows(const RegexMatch& rows, const Text& siteBase, Layout layout, ListSink& list) {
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
        if (list.isGone()) return false;
    }
    return true;
}

void fillMainList(const Text& pageText, const Text& siteBase, Layout layout, ListSink& list) {
    if (list.isGone()) return;
    // A copy: a handler run between rows may change the caller's text.
    const Text base = siteBase;  // NOLINT(performance-unnecessary-copy-initialization)
    RegexMatch rows;
    rows.create(rankingRowPattern(base), pageText);
    list.clearRows();
    appendRows(rows, base, layout, list);
}

}  // namespace

Text rankingRowPattern(const Text& siteBase) {
    return "<a href=\"" + siteBase +
           "(.{1,})/\" \n\t\t>\n\t\t(.{1,})</a></span>\n\t\t<span class=\"Span2\">\n\t\t\t<a "
           "href=\"" +
           siteBase +
           "(.{1,})/\" title=\"(.*?)\" \n\t\t\t>\n\t\t(.{1,})\t\t\t</a></span>\n\t\t<span "
           "class=\"Span3\">(.{1,})</span>\n\t\t<span class=\"Span3\">(.{1,})</span>\n";
}

Text searchRowPattern(const Text& siteBase) {
    return "<a href=\"" + siteBase +
           "(.{1,})/\">(.*?)<font "
           "color=\"green\"><strong>(.*?)</strong></font>(.*?)</a></span>\n\t "
           "<span>" +
           kAuthorLabel + "<(.{5,});\">(.{2,})</a></span>";
}

void fillRankingList(const Text& pageText, const Text& siteBase, ListSink& list) {
    fillMainList(pageText, siteBase, Layout::kRanking, list);
}

void fillLatestUpdates(const Text& pageText, const Text& siteBase, ListSink& list) {
    fillMainList(pageText, siteBase, Layout::kLatest, list);
}

void fillSearchPage(const Text& pageText, const Text& siteBase, ListSink& list) {
    if (list.isGone()) return;
    // A copy: a handler run between rows may change the caller's text.
    const Text base = siteBase;  // NOLINT(performance-unnecessary-copy-initialization)
    RegexMatch rows;
    rows.create(searchRowPattern(base), pageText);
    list.clearRows();
    if (rows.matchCount() == 0) {
        list.showMessage(kNoNovelFoundMessage, kNoticeTitle);
        return;
    }
    appendRows(rows, base, Layout::kSearch, list);
}

void showSearchResult(const Text& pageText, const Text& siteBase, ListSink& list) {
    if (list.isGone()) return;
    // A copy: a handler run between rows may change the caller's text.
    const Text base = siteBase;  // NOLINT(performance-unnecessary-copy-initialization)
    RegexMatch rows;
    rows.create(searchRowPattern(base), pageText);
    if (rows.matchCount() == 0) {
        // The list keeps the rows of the previous search.
        list.showMessage(kNoNovelFoundMessage, kNoticeTitle);
        return;
    }
    list.clearRows();
    appendRows(rows, base, Layout::kSearch, list);
}

void loadRankingList(const Text& address, const Text& siteBase, ListSink& list) {
    fillRankingList(web::fetchPage(address), siteBase, list);
}

void loadLatestUpdates(const Text& address, const Text& siteBase, ListSink& list) {
    fillLatestUpdates(web::fetchPage(address), siteBase, list);
}

void loadSearchPage(const Text& address, const Text& siteBase, ListSink& list) {
    fillSearchPage(web::fetchPage(address), siteBase, list);
}

}  // namespace varnel::catalogue
