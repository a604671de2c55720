// A site on 127.0.0.1 or ::1 (free port) that serves list pages in the site's row
// markup, or whatever pages a test gives, and records every request it gets.
#pragma once

#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/loopback_server.h"
#include "tests/support/recorded_request.h"
#include "text/text.h"

namespace varnel::test {

struct RankingRow {
    Text path, title, chapterPath, chapterTitle, chapterText, author, time;
};
struct SearchRow {
    Text path, before, keyword, after, author;
};

// Pages in code page 936, built from the row markup the loaders look for.
Text rankingPageText(const Text& base, const std::vector<RankingRow>& rows);
Text searchPageText(const Text& base, const std::vector<SearchRow>& rows);
// n rows whose texts carry `tag` and the row number.
std::vector<RankingRow> rankingRows(const Text& tag, int n);
// The first `rows` rows of a page built above, up to the row after them.
Text firstRows(const Text& page, int rows);
std::vector<SearchRow> searchRows(const Text& tag, int n);
// The bytes of a text as hex digits: a tag for rows that names what was asked
// (a keyword, a target), whatever bytes it holds.
std::string hexOf(const std::string& bytes);

class PageSite {
public:
    // Answers a request with a page; "" answers 404.
    using PageFor = std::function<Text(const RecordedRequest&)>;

    explicit PageSite(Loopback loopback = Loopback::kIpv4);
    ~PageSite();
    PageSite(const PageSite&) = delete;
    PageSite& operator=(const PageSite&) = delete;

    // "http://127.0.0.1:PORT/", or "http://[::1]:PORT/"
    const Text& base() const { return base_; }
    void setPages(PageFor pages);
    // The Content-Type of every page; "text/html; charset=gbk" unless told.
    void setContentType(std::string type);
    // Header lines every answer carries besides, such as a Set-Cookie line
    // ("Set-Cookie", "a=1; path=/").
    void setResponseHeaders(std::vector<std::pair<std::string, std::string>> headers);
    // Stops answering: later requests find nothing listening.
    void stop();

    // Each with method, target, body, request line and header lines.
    std::vector<RecordedRequest> requests() const;
    std::vector<std::string> targets() const;
    void clearRequests();

    // The default pages: 3 ranking rows per ranking page (tagged with the
    // target), 2 on the latest updates, 2 search rows per search page.
    Text defaultPage(const RecordedRequest& request) const;

private:
    void handle(const httplib::Request& request, httplib::Response& response);

    httplib::Server server_;
    std::thread thread_;
    Text base_;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    PageFor pages_;
    std::string contentType_ = "text/html; charset=gbk";
    std::vector<std::pair<std::string, std::string>> responseHeaders_;
};

}  // namespace varnel::test
