/*
 * Cuts header text and page addresses into parts. urlHost, urlPort and urlPath each pass the url
 * through piecesOf, which picks where the address starts before cutAddress splits it. textBetween
 * first turns the quote word in its markers back into '"'.
 */
#include "web/url.h"

#include <algorithm>

#include "web/address.h"

namespace varnel::web {
namespace {

// "#引号" ("#quotation mark") in code page 936: how a marker writes '"'.
constexpr std::string_view kQuoteWord = "#\xD2\xFD\xBA\xC5";

Text withQuotes(const Text& marker) {
    // Without a '#' the marker cannot hold the quote word, so replaceAll is skipped.
    if (marker.find('#') == Text::npos) return marker;
    return replaceAll(marker, kQuoteWord, "\"");
}

// The pieces of the address urlHost, urlPort and urlPath read (see url.h).
AddressPieces piecesOf(std::string_view url) {
    if (startsWithIgnoringCase(url, "https://")) return cutAddress(url);
    const int http = find(url, "http://", 1, true);
    return cutAddress(http == -1 ? url : url.substr(static_cast<std::size_t>(http) - 1));
}

}  // namespace

Text textBetween(const Text& text, const Text& startMarker, const Text& endMarker, int startPos,
                 bool caseSensitive) {
    const Text startText = withQuotes(startMarker);
    const Text endText = withQuotes(endMarker);
    const int start = find(text, startText, startPos, !caseSensitive);
    if (start == -1) return {};
    // The end marker is sought only after the whole start marker, so the two never overlap.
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
    Text host = toLower(piecesOf(url).authority);
    if (registrableOnly) {
        const TextArray labels = split(host, ".");
        // Ports are cut after this step, so "a.b.example:8080" becomes "b.example:8080" here and
        // "b.example" without keepPort.
        if (labels.size() >= 2) host = labels[labels.size() - 2] + "." + labels.back();
    }
    // With no ':' find gives npos, and min keeps the whole host.
    if (!keepPort) host.resize(std::min(host.size(), host.find(':')));
    return host;
}

int urlPort(const Text& url) {
    const std::string_view authority = piecesOf(url).authority;
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos) return toInt(authority.substr(colon + 1));
    return startsWithIgnoringCase(url, "https") ? 443 : 80;
}

Text urlPath(const Text& url) {
    const std::string_view target = piecesOf(url).target;
    return target.empty() ? Text("/") : Text(target);
}

}  // namespace varnel::web
