/*
 * Builds the page names and status lines from UTF-8 text and converts them with utf8ToGbk, so
 * every Text returned is in code page 936. failureText puts the page name and a full-width colon
 * before the catalogue's reason.
 */
#include "app/failure_text.h"

#include "catalogue/failure_wording.h"
#include "text/codepage.h"

namespace varnel::app {

Text rankingPageName(std::int32_t page) { return utf8ToGbk("排行榜第 " + toText(page) + " 页"); }

Text latestUpdatesName() { return utf8ToGbk("最新更新"); }

Text searchName() { return utf8ToGbk("搜索"); }

Text searchResultPageName(std::int32_t page) {
    return utf8ToGbk("搜索结果第 " + toText(page) + " 页");
}

Text rankingName() { return utf8ToGbk("排行榜"); }

Text searchResultsName() { return utf8ToGbk("搜索结果"); }

Text loadingText(const Text& page) {
    // The search is no page: it is done, not loaded.
    if (page == searchName()) return utf8ToGbk("正在搜索…");
    return utf8ToGbk("正在载入") + page + utf8ToGbk("…");
}

Text failureText(const catalogue::LoadFailure& failure, const Text& page) {
    Text reason = catalogue::failureReason(failure);
    if (page.empty()) return reason;
    return page + utf8ToGbk("：") + reason;
}

}  // namespace varnel::app
