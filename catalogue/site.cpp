#include "catalogue/site.h"

#include "web/keyword.h"

namespace varnel::catalogue {

namespace {

// "作者："
constexpr const char* kAuthorLabel = "\xD7\xF7\xD5\xDF\xA3\xBA";

}  // namespace

Text Site::rankingStartAddress(std::int32_t page) const {
    return base_ + "click_top.php?1&page=" + toText(page);
}

Text Site::rankingPageAddress(std::int32_t page) const {
    return rankingStartAddress(page) + ".html";
}

Text Site::rankingHomeAddress() const { return base_ + "click_top.php?1&page=1.html"; }

Text Site::latestUpdatesAddress() const { return base_ + "last_update.php?1&page=1.html"; }

Text Site::searchFormAddress() const { return base_ + "search.php?"; }

Text Site::searchFormBody(const Text& keyword) {
    return "type=&keywords=" + web::keywordToUtf8(keyword);
}

Text Site::searchResultAddress(const Text& keyword, std::int32_t page) const {
    return base_ + "search.php?keywords=" + web::keywordToUtf8(keyword) +
           "&type=0&page=" + toText(page);
}

Text Site::rankingRowPattern() const {
    return "<a href=\"" + base_ +
           "(.{1,})/\" \n\t\t>\n\t\t(.{1,})</a></span>\n\t\t<span class=\"Span2\">\n\t\t\t<a "
           "href=\"" +
           base_ +
           "(.{1,})/\" title=\"(.*?)\" \n\t\t\t>\n\t\t(.{1,})\t\t\t</a></span>\n\t\t<span "
           "class=\"Span3\">(.{1,})</span>\n\t\t<span class=\"Span3\">(.{1,})</span>\n";
}

Text Site::searchRowPattern() const {
    return "<a href=\"" + base_ +
           "(.{1,})/\">(.*?)<font "
           "color=\"green\"><strong>(.*?)</strong></font>(.*?)</a></span>\n\t "
           "<span>" +
           kAuthorLabel + "<(.{5,});\">(.{2,})</a></span>";
}

}  // namespace varnel::catalogue
