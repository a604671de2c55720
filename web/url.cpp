#include "web/url.h"

namespace varnel::web {
namespace {

// "#引号" in code page 936: the site's scripts wrote a quotation mark this way.
constexpr std::string_view kQuoteWord = "#\xD2\xFD\xBA\xC5";

Text withQuotes(const Text& marker) {
    if (marker.find('#') == Text::npos) return marker;
    return replaceAll(marker, kQuoteWord, "\"");
}

}  // namespace

Text textBetween(const Text& text, const Text& startMarker, const Text& endMarker, int startPos,
                 bool caseSensitive) {
    const Text startText = withQuotes(startMarker);
    const Text endText = withQuotes(endMarker);
    const int start = find(text, startText, startPos, !caseSensitive);
    if (start == -1) return {};
    const int from = start + static_cast<int>(startText.size());
    const int end = find(text, endText, from, !caseSensitive);
    if (end == -1) return {};
    return mid(text, from, end - from);
}

Text headerValue(const Text& line) {
    const int colon = find(line, ":");
    if (colon == -1) return {};
    return trim(std::string_view(line).substr(static_cast<std::size_t>(colon)));
}

Text urlHost(const Text& url, bool registrableOnly, bool keepPort) {
    Text address = toLower(url);
    if (address.empty() || address.back() != '/') address.push_back('/');
    Text host;
    if (address.starts_with("https://")) {
        host = textBetween(address, "https://", "/");
    } else {
        if (find(address, "http://") == -1) address.insert(0, "http://");
        host = textBetween(address, "http://", "/");
    }
    if (registrableOnly) {
        const TextArray labels = split(host, ".");
        if (labels.size() >= 2) host = labels[labels.size() - 2] + "." + labels.back();
    }
    if (!keepPort) {
        const int colon = find(host, ":");
        if (colon != -1) host = left(host, colon - 1);
    }
    return host;
}

int urlPort(const Text& url) {
    const Text host = urlHost(url, false, true);
    const int colon = findLast(host, ":");
    if (colon != -1) return toInt(std::string_view(host).substr(static_cast<std::size_t>(colon)));
    return toLower(left(url, 5)) == "https" ? 443 : 80;
}

Text urlPath(const Text& url) {
    const int hostAt = find(url, urlHost(url), 1, true);
    const int slash = find(url, "/", hostAt);
    if (slash == -1) return "/";
    return Text(std::string_view(url).substr(static_cast<std::size_t>(slash) - 1));
}

}  // namespace varnel::web
