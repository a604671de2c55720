#include "catalogue/site.h"

#include "text/text.h"

namespace varnel::catalogue {

namespace {

// "作者："
constexpr const char* kAuthorLabel = "\xD7\xF7\xD5\xDF\xA3\xBA";

// The UTF-8 keyword as a form value or query value: the bytes that would
// end the value, start another field, cut the address, start its query again
// or read as an escape ("&", "=", "+", "%", "#", "?", blanks, control bytes
// and DEL) are percent-encoded; every other byte, the UTF-8 of Chinese text
// included, goes as it is.
Text formValue(const Text& keywordUtf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Text value;
    value.reserve(keywordUtf8.size());
    for (const char c : keywordUtf8) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F || c == '&' || c == '=' || c == '+' || c == '%' || c == '#' ||
            c == '?') {
            value += '%';
            value += kHex[b >> 4];
            value += kHex[b & 0x0F];
        } else {
            value += c;
        }
    }
    return value;
}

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

Text Site::searchFormBody(const Text& keywordUtf8) {
    return "type=&keywords=" + formValue(keywordUtf8);
}

Text Site::searchResultAddress(const Text& keywordUtf8, std::int32_t page) const {
    return base_ + "search.php?keywords=" + formValue(keywordUtf8) + "&type=0&page=" + toText(page);
}

Text Site::patternBase() const { return replaceAll(replaceAll(base_, "[", "\\["), "]", "\\]"); }

Text Site::rankingRowPattern() const {
    const Text base = patternBase();
    return "<a href=\"" + base +
           "(.{1,})/\" \n\t\t>\n\t\t(.{1,})</a></span>\n\t\t<span class=\"Span2\">\n\t\t\t<a "
           "href=\"" +
           base +
           "(.{1,})/\" title=\"(.*?)\" \n\t\t\t>\n\t\t(.{1,})\t\t\t</a></span>\n\t\t<span "
           "class=\"Span3\">(.{1,})</span>\n\t\t<span class=\"Span3\">(.{1,})</span>\n";
}

Text Site::searchRowPattern() const {
    return "<a href=\"" + patternBase() +
           "(.{1,})/\">(.*?)<font "
           "color=\"green\"><strong>(.*?)</strong></font>(.*?)</a></span>\n\t "
           "<span>" +
           kAuthorLabel + "<(.{5,});\">(.{2,})</a></span>";
}

}  // namespace varnel::catalogue
