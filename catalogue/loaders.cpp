#include "catalogue/loaders.h"

#include <initializer_list>
#include <string_view>
#include <utility>

namespace varnel::catalogue {

// Code page 936 bytes, spelled out so no conversion runs during static initialisation.
// "没有找到相关小说，请检查您的查询！"
const Text kNoNovelFoundMessage =
    "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD\xCF\xE0\xB9\xD8\xD0\xA1\xCB\xB5\xA3\xAC\xC7\xEB\xBC\xEC"
    "\xB2\xE9\xC4\xFA\xB5\xC4\xB2\xE9\xD1\xAF\xA3\xA1";
// "提示"
const Text kNoticeTitle = "\xCC\xE1\xCA\xBE";

namespace {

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

// The cells of match `i`.
Row rowOf(const RegexMatch& rows, int i, const Text& siteBase, Layout layout) {
    Row row;
    row.reserve(layout == Layout::kSearch ? 3 : 5);
    row.push_back(cellText({siteBase, rows.subMatchText(i, 1)}));
    if (layout == Layout::kSearch) {
        // The title with the keyword's highlight markup taken out.
        row.push_back(
            cellText({rows.subMatchText(i, 2), rows.subMatchText(i, 3), rows.subMatchText(i, 4)}));
        row.push_back(cellText(rows.subMatchText(i, 6)));
    } else {
        row.push_back(cellText(rows.subMatchText(i, 2)));
        // The ranking shows the chapter link's title attribute, the
        // latest-updates page its text.
        row.push_back(cellText(rows.subMatchText(i, layout == Layout::kRanking ? 4 : 5)));
        row.push_back(cellText(rows.subMatchText(i, 6)));
        row.push_back(cellText(rows.subMatchText(i, 7)));
    }
    return row;
}

}  // namespace

ListPage rankingPage(const Text& address) {
    return {.request = {.url = address}, .layout = Layout::kRanking};
}

ListPage latestUpdatesPage(const Text& address) {
    return {.request = {.url = address}, .layout = Layout::kLatest};
}

ListPage searchResultPage(const Text& address) {
    return {.request = {.url = address}, .layout = Layout::kSearch};
}

ListPage searchForm(const Site& site, const Text& keywordUtf8) {
    return {.request = {.url = site.searchFormAddress(),
                        .method = web::Method::kPost,
                        .postText = Site::searchFormBody(keywordUtf8)},
            .layout = Layout::kSearch,
            .whenEmpty = WhenEmpty::kKeepRows};
}

std::optional<FailureKind> failureKindFor(web::Outcome outcome, bool somethingCame) {
    switch (outcome) {
        case web::Outcome::kOk:
            return std::nullopt;
        case web::Outcome::kCannotConnect:
            return FailureKind::kCannotConnect;
        case web::Outcome::kTimedOut:
        case web::Outcome::kConnectionLost:
            // Nothing at all came back: the site did not answer; part of an
            // answer: the list may be incomplete.
            return somethingCame ? FailureKind::kCutShort : FailureKind::kNoAnswer;
        case web::Outcome::kBodyCut:
            return FailureKind::kTooLarge;
        case web::Outcome::kHttpError:
            return FailureKind::kHttpError;
        case web::Outcome::kBadRedirect:
            return FailureKind::kBadRedirect;
        case web::Outcome::kBadCertificate:
            return FailureKind::kBadCertificate;
        case web::Outcome::kMalformed:
            return FailureKind::kMalformed;
        case web::Outcome::kBadCoding:
            return FailureKind::kBadCoding;
        case web::Outcome::kUnreadableText:
            return FailureKind::kUnreadableText;
    }
    return std::nullopt;
}

Answer answerFor(web::FetchResult result, const Text& address) {
    std::optional<FailureKind> kind =
        failureKindFor(result.outcome, !result.body.empty() || result.status != 0);
    // An error page is no list, whatever rows its markup may hold.
    if (result.status >= 400) kind = FailureKind::kHttpError;
    Answer answer;
    if (kind)
        answer.failure = LoadFailure{.kind = *kind, .status = result.status, .address = address};
    answer.page = std::move(result.body);
    return answer;
}

RowCut::RowCut(const Answer& answer, const Site& site, Layout layout, WhenEmpty whenEmpty,
               ListSink& list)
    : answer_(answer), site_(site), layout_(layout), whenEmpty_(whenEmpty), list_(list) {}

// The main list is cleared whatever the page holds and says nothing when it
// lists no row; a search list tells the user. A list that shows the page asked
// for shows that it has nothing when the page failed; the answer to a search
// keeps the rows the user had.
bool RowCut::begin() {
    const bool clears = whenEmpty_ == WhenEmpty::kClearList;
    const std::optional<LoadFailure>& failure = answer_.failure;
    if (failure && !failure->partial()) {
        if (clears) list_.clearRows();
        list_.showFailure(*failure);
        return false;
    }
    // The page outlives the match object, which only looks at it.
    rows_.createOnDemand(
        layout_ == Layout::kSearch ? site_.searchRowPattern() : site_.rankingRowPattern(),
        answer_.page);
    const bool empty = !rows_.hasMatch(1);
    if (empty && failure) {
        // Cut before its first row: a failed load, not a list that may be incomplete.
        LoadFailure whole = *failure;
        whole.beforeFirstRow = true;
        if (clears) list_.clearRows();
        list_.showFailure(whole);
        return false;
    }
    if (!empty || clears) list_.clearRows();
    if (empty && layout_ == Layout::kSearch) list_.showMessage(kNoNovelFoundMessage, kNoticeTitle);
    return !empty;
}

bool RowCut::cutSlice(std::chrono::microseconds budget) {
    if (ended_) return false;
    if (next_ == 0) {
        ended_ = !begin();
        if (ended_) return false;
        next_ = 1;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::vector<Row> batch;
    bool more = true;
    // The next row is matched only when it is to be listed in this slice.
    while ((more = rows_.hasMatch(next_))) {
        batch.push_back(rowOf(rows_, next_, site_.base(), layout_));
        ++next_;
        if (Clock::now() - start >= budget) break;
    }
    if (!batch.empty()) list_.appendRows(std::move(batch));
    if (more) return true;
    ended_ = true;
    // A page that came in part is said to be incomplete after its rows.
    if (answer_.failure) list_.showFailure(*answer_.failure);
    return false;
}

void RowCut::cutAll() {
    // The clock's own bound: a larger one overflows when set against its nanoseconds.
    while (cutSlice(std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::duration::max()))) {
    }
}

void loadPage(const ListPage& page, const Site& site, ListSink& list, const FetchPolicy& policy) {
    web::FetchRequest request = page.request;
    request.limits = policy.limits;
    request.caFile = policy.caFile;
    const Answer answer = answerFor(web::fetchPage(request), page.request.url);
    RowCut(answer, site, page.layout, page.whenEmpty, list).cutAll();
}

void loadRankingList(const Text& address, const Site& site, ListSink& list) {
    loadPage(rankingPage(address), site, list);
}

void loadLatestUpdates(const Text& address, const Site& site, ListSink& list) {
    loadPage(latestUpdatesPage(address), site, list);
}

void loadSearchPage(const Text& address, const Site& site, ListSink& list) {
    loadPage(searchResultPage(address), site, list);
}

void searchByTitle(const Text& keywordUtf8, const Site& site, ListSink& list) {
    loadPage(searchForm(site, keywordUtf8), site, list);
}

void showSearchResult(const Text& pageText, const Site& site, WhenEmpty whenEmpty, ListSink& list) {
    const Answer answer{.page = pageText, .failure = std::nullopt};
    RowCut(answer, site, Layout::kSearch, whenEmpty, list).cutAll();
}

}  // namespace varnel::catalogue
