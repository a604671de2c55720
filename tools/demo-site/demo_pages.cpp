/*
 * Builds every page of the demo catalogue as UTF-8 HTML strings from the novel data and the
 * request context. Each page function assembles a body, then hands it to layout(), which wraps it
 * in the shared head, navigation, search form and footer and announces the charset the caller
 * passes. The two list pages share listPage(): pageCount() and pageSlice() turn a page number into
 * a row range, and pager() turns it into navigation links. Links come from context.base through
 * the small link helpers, and novel text is passed through escapeHtml() before it enters the
 * markup.
 */
#include "tools/demo-site/demo_pages.h"

#include <algorithm>
#include <vector>

#include "tools/demo-site/demo_chapters.h"
#include "tools/demo-site/demo_form.h"

namespace varnel::demo {
namespace {

// Shown after every page title and as the logo text, so it goes through the gbk conversion along
// with most pages.
constexpr std::string_view kSiteName = "墨香书屋";

// The ampersand is written as &amp; because the link lands in an href attribute, and the page
// number is followed by .html, a form parsePageNumber() accepts; page 2 gives base +
// click_top.php?1&amp;page=2.html.
std::string rankingLink(const std::string& base, int page) {
    return base + "click_top.php?1&amp;page=" + std::to_string(page) + ".html";
}

std::string latestLink(const std::string& base, int page) {
    return base + "last_update.php?1&amp;page=" + std::to_string(page) + ".html";
}

// No .html follows the page number here, and the keyword is percent-encoded byte by byte, so
// spaces or an & stay inside the one query value.
std::string searchLink(const std::string& base, std::string_view keyword, int page) {
    return base + "search.php?keywords=" + percentEncode(keyword) +
           "&amp;type=0&amp;page=" + std::to_string(page);
}

// Novel 12 gives base + book/12/, and chapterLink() appends the chapter and a slash, giving
// book/12/3/.
std::string novelLink(const std::string& base, const DemoNovel& novel) {
    return base + "book/" + std::to_string(novel.id) + "/";
}

std::string chapterLink(const std::string& base, const DemoNovel& novel, int chapter) {
    return novelLink(base, novel) + std::to_string(chapter) + "/";
}

std::string authorLink(const std::string& base, int authorId) {
    return base + "author/" + std::to_string(authorId) + "/";
}

// The frame every page shares: head with the charset, header with the
// navigation and the search form, footer.
std::string layout(const PageContext& context, std::string_view charset, std::string_view title,
                   std::string_view body) {
    const std::string& base = context.base;
    std::string page;
    // Reserves the body size plus headroom for the frame text, saving reallocations as the pieces
    // are appended.
    page.reserve(body.size() + 2048);
    page += "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n";
    page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
    // The text is always built as UTF-8; only the sender converts it, so the charset named here
    // has to match what the sender does with the page.
    page += charset;
    page += "\">\n<title>";
    page += title;
    page += " - ";
    page += kSiteName;
    page += "</title>\n";
    page +=
        "<style>\n"
        "body{margin:0;background:#f6f3ea;color:#333;font:14px/1.7 sans-serif}\n"
        "a{color:#2a5d8f;text-decoration:none}a:hover{text-decoration:underline}\n"
        ".header{background:#7b3f1d;color:#fff;padding:8px 24px}\n"
        ".header a{color:#fff;margin-right:16px}.logo{font-size:22px;font-weight:bold}\n"
        ".main{max-width:960px;margin:16px auto;background:#fff;padding:12px 24px}\n"
        ".list ul,ul.result{list-style:none;padding:0}.list li,ul.result li{border-bottom:1px "
        "dotted #ccc;padding:4px 0}\n"
        ".Span1{display:inline-block;width:24%}.Span2{display:inline-block;width:40%}\n"
        ".Span3{display:inline-block;width:14%}.Span4{display:inline-block;width:7%;color:#999}\n"
        ".pages{text-align:center;margin:12px}.pages a,.pages span{margin:0 6px}\n"
        ".footer{text-align:center;color:#777;font-size:12px;padding:16px}\n"
        "</style>\n</head>\n<body>\n<div class=\"header\">\n";
    page +=
        "<div class=\"logo\"><a href=\"" + base + "\">" + std::string(kSiteName) + "</a></div>\n";
    page += "<div class=\"nav\">\n";
    page += "<a href=\"" + base + "\">首页</a>\n";
    page += "<a href=\"" + rankingLink(base, 1) + "\">点击排行</a>\n";
    page += "<a href=\"" + latestLink(base, 1) + "\">最新更新</a>\n";
    page += "</div>\n";
    // Upper case on purpose: a lower-case "utf-8" early in a gbk page would
    // make the program take the page for UTF-8.
    page += "<form class=\"search\" action=\"" + base +
            "search.php?\" method=\"post\" accept-charset=\"UTF-8\">\n"
            "<input type=\"hidden\" name=\"type\" value=\"\">\n"
            "<input type=\"text\" name=\"keywords\" placeholder=\"书名\">\n"
            "<input type=\"submit\" value=\"搜索小说\">\n</form>\n</div>\n";
    page += "<div class=\"main\">\n";
    page += body;
    page += "</div>\n<div class=\"footer\">\n<p>";
    // The greeting is the one part of the frame that differs by visitor, following
    // context.returning.
    page += context.returning ? "欢迎回来！" : "欢迎光临！";
    page +=
        "本站为本地演示站点，只收录公版作品的目录，不提供正文。</p>\n</div>\n</body>\n</html>\n";
    return page;
}

// "首页 上一页 第N页/共M页 下一页 尾页", each link on its own line.
std::string pager(int page, int pages, const auto& linkTo) {
    std::string out = "<div class=\"pages\">\n";
    out += "<a href=\"" + linkTo(1) + "\">首页</a>\n";
    // The previous link is clamped to the last page: page 7 of 3 links back to 3, not 6, and with
    // no pages at all it points at page 1.
    if (page > 1)
        out += "<a href=\"" + linkTo(std::min(page - 1, std::max(pages, 1))) + "\">上一页</a>\n";
    out += "<span>第" + std::to_string(page) + "页/共" + std::to_string(pages) + "页</span>\n";
    if (page < pages) out += "<a href=\"" + linkTo(page + 1) + "\">下一页</a>\n";
    // With zero items pages is 0, so the last link still goes to page 1 rather than to page 0.
    out += "<a href=\"" + linkTo(std::max(pages, 1)) + "\">尾页</a>\n";
    out += "</div>\n";
    return out;
}

int pageCount(std::size_t items, int pageSize) {
    // Ceiling division: 23 items at 10 per page give (23 + 9) / 10 = 3 pages, and no items give 0
    // pages.
    return int((items + std::size_t(pageSize) - 1) / std::size_t(pageSize));
}

// The slice [first, last) of `all` shown on `page`; empty for page 0 or past the end.
template <typename T>
std::pair<std::size_t, std::size_t> pageSlice(const std::vector<T>& all, int page, int pageSize) {
    if (page < 1) return {0, 0};
    // Page 3 at 10 per page starts at index 20, so 23 items give [20, 23); page 4 starts at 30,
    // past the end, and gets the empty range.
    const std::size_t first = std::size_t(page - 1) * std::size_t(pageSize);
    if (first >= all.size()) return {0, 0};
    return {first, std::min(all.size(), first + std::size_t(pageSize))};
}

// Shared by the ranking and latest-update pages. withClicks adds a clicks column both to the
// header row and after each row.
std::string listPage(const PageContext& context, std::string_view charset, std::string_view heading,
                     const std::vector<const DemoNovel*>& order, int pageSize, int page,
                     bool withClicks, std::string (*linkTo)(const std::string&, int)) {
    const std::string& base = context.base;
    const int pages = pageCount(order.size(), pageSize);
    std::string body = "<h2>" + std::string(heading) + "</h2>\n<div class=\"list\">\n<ul>\n";
    body +=
        "<li class=\"head\"><span class=\"Span1\">书名</span><span class=\"Span2\">最新章节</span>"
        "<span class=\"Span3\">作者</span><span class=\"Span3\">更新时间</span>";
    if (withClicks) body += "<span class=\"Span4\">点击</span>";
    body += "</li>\n";
    const auto [first, last] = pageSlice(order, page, pageSize);
    for (std::size_t i = first; i < last; ++i) {
        // The first span is opened here and closed inside rankingRow(), so the two must change
        // together.
        body += "<li><span class=\"Span1\">";
        body += rankingRow(base, *order[i]);
        if (withClicks) {
            // The clicks cell follows rankingRow()'s closing line feed, after its own leading
            // tabs.
            body += "\t\t<span class=\"Span4\">" + std::to_string(order[i]->clicks) + "</span>";
        }
        body += "</li>\n";
    }
    body += "</ul>\n</div>\n";
    // An empty slice (page 0, a malformed number or a page past the end) still yields a full page,
    // with this notice.
    if (first == last) body += "<p>本页没有小说。</p>\n";
    // The pager never sees page 0: a request for page 0 shows page 1 in the navigation, while the
    // title keeps 0.
    body += pager(std::max(page, 1), pages, [&](int p) { return linkTo(base, p); });
    const std::string title = std::string(heading) + " 第" + std::to_string(page) + "页";
    return layout(context, charset, title, body);
}

}  // namespace

std::string rankingRow(const std::string& base, const DemoNovel& novel) {
    // The latest chapter is the one numbered novel.chapters. Its escaped name serves as both the
    // title attribute and the link text.
    const std::string latest = escapeHtml(chapterName(novel, novel.chapters));
    std::string row;
    // The line breaks and tabs inside the tags are part of the row's markup, so changing them
    // changes the exact text of every list row.
    row += "<a href=\"" + novelLink(base, novel) + "\" \n\t\t>\n\t\t" + escapeHtml(novel.title) +
           "</a></span>\n";
    row += "\t\t<span class=\"Span2\">\n";
    row += "\t\t\t<a href=\"" + chapterLink(base, novel, novel.chapters) + "\" title=\"" + latest +
           "\" \n\t\t\t>\n";
    row += "\t\t" + latest + "\t\t\t</a></span>\n";
    row += "\t\t<span class=\"Span3\">" + escapeHtml(novel.author) + "</span>\n";
    row += "\t\t<span class=\"Span3\">" + novel.updated + "</span>\n";
    return row;
}

std::string searchRow(const std::string& base, const DemoNovel& novel, std::string_view keyword) {
    std::string title;
    // An empty keyword skips find(), which would match at 0 and wrap the highlight around nothing.
    const std::size_t at = keyword.empty() ? std::string::npos : novel.title.find(keyword);
    if (at == std::string::npos) {
        title = escapeHtml(novel.title);
    } else {
        // Each piece around the first match is escaped on its own, so the highlight tags stay
        // markup; title ABCD with keyword BC gives A, then BC highlighted, then D. The match is by
        // bytes on the raw title.
        title = escapeHtml(novel.title.substr(0, at)) + "<font color=\"green\"><strong>" +
                escapeHtml(keyword) + "</strong></font>" +
                escapeHtml(novel.title.substr(at + keyword.size()));
    }
    std::string row;
    row += "<a href=\"" + novelLink(base, novel) + "\">" + title + "</a></span>\n";
    row += "\t <span>作者：<a href=\"" + authorLink(base, novel.authorId) +
           "\" style=\"color:#555;\">" + escapeHtml(novel.author) + "</a></span>\n";
    return row;
}

std::string rankingPage(const PageContext& context, int page) {
    return listPage(context, kSiteCharset, "小说点击排行榜", rankingOrder(), kRankingPageSize, page,
                    true, rankingLink);
}

std::string latestPage(const PageContext& context, int page) {
    return listPage(context, kLatestCharset, "最新更新", latestOrder(), kLatestPageSize, page,
                    false, latestLink);
}

std::string searchPage(const PageContext& context, std::string_view keyword, int page) {
    const std::string& base = context.base;
    const std::vector<const DemoNovel*> found = searchTitles(keyword);
    const int pages = pageCount(found.size(), kSearchPageSize);
    std::string body = "<h2>搜索结果</h2>\n";
    if (keyword.empty()) {
        body += "<p class=\"tip\">请输入要搜索的书名。</p>\n";
    } else {
        // Control bytes stay out of the echo: a zero byte would end the page for the program.
        std::string shown(keyword);
        std::erase_if(shown, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
        // The count is the full number of matches, not just the rows on this page.
        body += "<p class=\"tip\">书名含“" + escapeHtml(shown) + "”的小说共 " +
                std::to_string(found.size()) + " 本。</p>\n";
    }
    body += "<ul class=\"result\">\n";
    const auto [first, last] = pageSlice(found, page, kSearchPageSize);
    for (std::size_t i = first; i < last; ++i) {
        const DemoNovel& novel = *found[i];
        // Numbers are positions in the whole result, so with 10 rows per page, page 2 starts at
        // 11.
        body += "<li><span class=\"s1\">" + std::to_string(i + 1) + ".</span><span class=\"s2\">";
        body += searchRow(base, novel, keyword);
        body += "\t <span class=\"s4\">最新：<a href=\"" +
                chapterLink(base, novel, novel.chapters) + "\">" +
                escapeHtml(chapterName(novel, novel.chapters)) + "</a></span></li>\n";
    }
    body += "</ul>\n";
    if (first == last && !keyword.empty()) body += "<p>没有找到相关小说。</p>\n";
    // Without a keyword or without results no pager is written, unlike the list pages, which
    // always show one.
    if (!keyword.empty() && pages > 0) {
        body +=
            pager(std::max(page, 1), pages, [&](int p) { return searchLink(base, keyword, p); });
    }
    return layout(context, kSiteCharset, "搜索结果", body);
}

std::string homePage(const PageContext& context) {
    const std::string& base = context.base;
    std::string body = "<h2>点击排行</h2>\n<ol>\n";
    const auto& ranking = rankingOrder();
    for (std::size_t i = 0; i < std::min<std::size_t>(10, ranking.size()); ++i) {
        body += "<li><a href=\"" + novelLink(base, *ranking[i]) + "\">" +
                escapeHtml(ranking[i]->title) + "</a> " + escapeHtml(ranking[i]->author) +
                "</li>\n";
    }
    body += "</ol>\n<p><a href=\"" + rankingLink(base, 1) + "\">更多排行</a></p>\n";
    body += "<h2>最新更新</h2>\n<ol>\n";
    const auto& latest = latestOrder();
    for (std::size_t i = 0; i < std::min<std::size_t>(10, latest.size()); ++i) {
        body += "<li><a href=\"" + novelLink(base, *latest[i]) + "\">" +
                escapeHtml(latest[i]->title) + "</a> " + latest[i]->updated + "</li>\n";
    }
    body += "</ol>\n<p><a href=\"" + latestLink(base, 1) + "\">更多更新</a></p>\n";
    return layout(context, kSiteCharset, "首页", body);
}

std::string novelPage(const PageContext& context, const DemoNovel& novel) {
    const std::string& base = context.base;
    const std::string title = escapeHtml(novel.title);
    std::string body = "<h1>" + title + "</h1>\n";
    body += "<p>作者：<a href=\"" + authorLink(base, novel.authorId) + "\">" +
            escapeHtml(novel.author) + "</a></p>\n";
    body +=
        "<p>总点击：" + std::to_string(novel.clicks) + "　最后更新：" + novel.updated + "</p>\n";
    body += "<p>最新章节：<a href=\"" + chapterLink(base, novel, novel.chapters) + "\">" +
            escapeHtml(chapterName(novel, novel.chapters)) + "</a></p>\n";
    // classicStyle chooses which of two counter words follows the count that chineseNumber()
    // writes.
    body += "<p class=\"intro\">《" + title + "》，" + escapeHtml(novel.author) + "著，共" +
            chineseNumber(novel.chapters) + (novel.classicStyle ? "回" : "章") +
            "。</p>\n<h3>章节目录</h3>\n<ul class=\"chapters\">\n";
    for (int c = 1; c <= novel.chapters; ++c) {
        body += "<li><a href=\"" + chapterLink(base, novel, c) + "\">" +
                escapeHtml(chapterName(novel, c)) + "</a></li>\n";
    }
    body += "</ul>\n";
    return layout(context, kSiteCharset, novel.title, body);
}

std::string chapterPage(const PageContext& context, const DemoNovel& novel, int chapter) {
    const std::string& base = context.base;
    const std::string name = escapeHtml(chapterName(novel, chapter));
    std::string body = "<h1>" + name + "</h1>\n";
    body += "<p>《<a href=\"" + novelLink(base, novel) + "\">" + escapeHtml(novel.title) +
            "</a>》 " + escapeHtml(novel.author) + "</p>\n";
    body += "<p>本章正文从略。</p>\n<div class=\"pages\">\n";
    // The handler only passes chapters 1 to novel.chapters, so the first chapter gets no previous
    // link and the last gets no next link.
    if (chapter > 1) {
        body += "<a href=\"" + chapterLink(base, novel, chapter - 1) + "\">上一章</a>\n";
    }
    body += "<a href=\"" + novelLink(base, novel) + "\">目录</a>\n";
    if (chapter < novel.chapters) {
        body += "<a href=\"" + chapterLink(base, novel, chapter + 1) + "\">下一章</a>\n";
    }
    body += "</div>\n";
    return layout(context, kSiteCharset, novel.title + " " + chapterName(novel, chapter), body);
}

std::string authorPage(const PageContext& context, int authorId) {
    const std::vector<const DemoNovel*> works = novelsOfAuthor(authorId);
    // The empty string is the not-found signal; the handler answers 404 when it gets one.
    if (works.empty()) return {};
    const std::string author = escapeHtml(works.front()->author);
    std::string body = "<h1>" + author + "</h1>\n<h3>作品</h3>\n<ul>\n";
    for (const DemoNovel* novel : works) {
        body += "<li><a href=\"" + novelLink(context.base, *novel) + "\">" +
                escapeHtml(novel->title) + "</a> 共" + chineseNumber(novel->chapters) +
                (novel->classicStyle ? "回" : "章") + "</li>\n";
    }
    body += "</ul>\n";
    return layout(context, kSiteCharset, works.front()->author, body);
}

std::string errorPage(const PageContext& context, int status, std::string_view message) {
    std::string body = "<h2>" + std::to_string(status) + "</h2>\n<p>" + escapeHtml(message) +
                       "</p>\n<p><a href=\"" + context.base + "\">返回首页</a></p>\n";
    return layout(context, kSiteCharset, std::to_string(status), body);
}

}  // namespace varnel::demo
