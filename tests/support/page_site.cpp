/*
 * Builds code-page-936 list pages in the loaders' row markup and serves them from a cpp-httplib
 * server on a free loopback port. Every GET or POST, whatever its path, reaches handle(), which
 * records the request and answers with the test's page function, or with defaultPage() when none
 * is set; an empty page answers 404. One mutex guards the recorded requests and the settings the
 * setters change, and handle() copies them under it before building the page. The constructor
 * returns only once the server runs, so the stop() the destructor calls always takes effect.
 */
#include "tests/support/page_site.h"

#include <chrono>
#include <stdexcept>

#include "text/codepage.h"

namespace varnel::test {

// Each row becomes one <li> with a title link, a chapter link and two Span3 cells; links are base
// + path + "/", so with a base ending in "/" a path must not start with one.
Text rankingPageText(const Text& base, const std::vector<RankingRow>& rows) {
    Text page = "<html><head><meta charset=\"gbk\"></head><body><ul>\n";
    for (const RankingRow& row : rows) {
        page += "<li><span class=\"Span1\"><a href=\"" + base + row.path + "/\" \n\t\t>\n\t\t" +
                row.title + "</a></span>\n\t\t<span class=\"Span2\">\n\t\t\t<a href=\"" + base +
                row.chapterPath + "/\" title=\"" + row.chapterTitle + "\" \n\t\t\t>\n\t\t" +
                row.chapterText + "\t\t\t</a></span>\n\t\t<span class=\"Span3\">" + row.author +
                "</span>\n\t\t<span class=\"Span3\">" + row.time + "</span>\n</li>\n";
    }
    return page + "</ul></body></html>\n";
}

Text searchPageText(const Text& base, const std::vector<SearchRow>& rows) {
    // The label goes through utf8ToGbk like the row texts, so every byte of the page is in the
    // page's declared charset.
    const Text author = utf8ToGbk("作者：");
    Text page = "<html><head><meta charset=\"gbk\"></head><body>\n";
    for (const SearchRow& row : rows) {
        page += "<li><span><a href=\"" + base + row.path + "/\">" + row.before +
                "<font color=\"green\"><strong>" + row.keyword + "</strong></font>" + row.after +
                "</a></span>\n\t <span>" + author + "<a href=\"/author/1\" style=\"color:#333;\">" +
                row.author + "</a></span></li>\n";
    }
    return page + "</body></html>\n";
}

// Runs rows + 1 finds, so `at` ends on the <li> of row rows + 1: for rows = 2 the third find marks
// the cut, leaving the head and two rows. With exactly `rows` rows the last find gives npos and
// substr keeps the whole page; rows = 0 keeps only the head.
Text firstRows(const Text& page, int rows) {
    std::size_t at = 0;
    for (int i = 0; i <= rows; ++i) at = page.find("<li>", at + 1);
    return page.substr(0, at);
}

// Row i gets k = tag + "_" + i in every text: tag "3", i = 2 gives path "book/3_2" and chapter
// path "book/3_2/c1".
std::vector<RankingRow> rankingRows(const Text& tag, int n) {
    std::vector<RankingRow> rows;
    for (int i = 1; i <= n; ++i) {
        const Text k = tag + "_" + toText(i);
        rows.push_back({"book/" + k, utf8ToGbk("书") + k, "book/" + k + "/c1",
                        utf8ToGbk("第一章") + k, utf8ToGbk("第一章显示") + k, utf8ToGbk("作者") + k,
                        "2026-12-13"});
    }
    return rows;
}

// The tagged k is the keyword, the part the page wraps in <strong>; the text before and after it
// is the same in every row.
std::vector<SearchRow> searchRows(const Text& tag, int n) {
    std::vector<SearchRow> rows;
    for (int i = 1; i <= n; ++i) {
        const Text k = tag + "_" + toText(i);
        rows.push_back({"book/" + k, utf8ToGbk("前"), utf8ToGbk("小说"), k, utf8ToGbk("作者甲")});
    }
    return rows;
}

// High nibble first, lowercase: the byte 0x4A gives "4a", so the result is always twice as long as
// the input.
std::string hexOf(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        hex += kHex[static_cast<unsigned char>(c) >> 4];
        hex += kHex[static_cast<unsigned char>(c) & 0x0F];
    }
    return hex;
}

PageSite::PageSite(Loopback loopback) {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    // Every path for both methods goes to the one handler; other methods have no route here.
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    // One answer per connection: a connection the page request keeps for
    // later would hold stop() until the server's keep-alive timeout.
    server_.set_keep_alive_max_count(1);
    const bool v6 = loopback == Loopback::kIpv6;
    // bind_to_any_port picks a free port on that address; base_ ends in "/" so page paths join it
    // without one.
    const int port = server_.bind_to_any_port(v6 ? "::1" : "127.0.0.1");
    if (port <= 0) throw std::runtime_error("no free port on the loopback address");
    base_ = (v6 ? "http://[::1]:" : "http://127.0.0.1:") + std::to_string(port) + "/";
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only takes effect on a running server.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PageSite::~PageSite() { stop(); }

// The joinable check makes a second call, such as the destructor's after a test's own stop(), skip
// the join.
void PageSite::stop() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

void PageSite::setPages(PageFor pages) {
    std::lock_guard lock(mutex_);
    pages_ = std::move(pages);
}

void PageSite::setContentType(std::string type) {
    std::lock_guard lock(mutex_);
    contentType_ = std::move(type);
}

void PageSite::setResponseHeaders(std::vector<std::pair<std::string, std::string>> headers) {
    std::lock_guard lock(mutex_);
    responseHeaders_ = std::move(headers);
}

std::vector<RecordedRequest> PageSite::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> PageSite::targets() const {
    std::vector<std::string> result;
    for (const RecordedRequest& r : requests()) result.push_back(r.target);
    return result;
}

void PageSite::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// Targets are matched by prefix (rfind from 0), so any query may follow the path.
// "/click_top.php?page=3" tags its rows with what follows "page=", giving rows 3_1 to 3_3; search
// pages are tagged "post" or "get" by method; any other target gives "" and so a 404.
Text PageSite::defaultPage(const RecordedRequest& request) const {
    const std::string& t = request.target;
    if (t.rfind("/click_top.php", 0) == 0) {
        return rankingPageText(base_, rankingRows(t.substr(t.find("page=") + 5), 3));
    }
    if (t.rfind("/last_update.php", 0) == 0) {
        return rankingPageText(base_, rankingRows("latest", 2));
    }
    if (t.rfind("/search.php", 0) == 0) {
        return searchPageText(base_, searchRows(request.method == "POST" ? "post" : "get", 2));
    }
    return {};
}

// The page function runs after the lock is released, so it may call requests() or the setters
// without deadlocking on the non-recursive mutex.
void PageSite::handle(const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.target = request.target;
    recorded.body = request.body;
    recorded.requestLine = request.method + " " + request.target + " " + request.version;
    // cpp-httplib keeps the header lines by name, and adds the two ends of
    // the connection as headers of its own.
    for (const auto& [name, value] : request.headers) {
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
            name == "LOCAL_PORT")
            continue;
        recorded.headerLines.push_back(name + ": " + value);
    }
    PageFor pages;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> responseHeaders;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(recorded);
        pages = pages_;
        contentType = contentType_;
        responseHeaders = responseHeaders_;
    }
    // Set before the empty-page check, so a 404 carries the extra header lines too.
    for (const auto& [name, value] : responseHeaders) response.set_header(name, value);
    const Text page = pages ? pages(recorded) : defaultPage(recorded);
    if (page.empty()) {
        response.status = 404;
        return;
    }
    response.set_content(page, contentType);
}

}  // namespace varnel::test
