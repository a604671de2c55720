/*
 * Implements the text primitives on std::string_view, turning the standard library's 0-based
 * indexes and npos into the 1-based positions and -1 that text.h promises, through toPosition.
 * Case folding changes only the bytes 'A'..'Z'; every other byte passes through as it is.
 */
#include "text.h"

#include <algorithm>
#include <charconv>

namespace varnel {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// npos becomes -1 and any other index moves up by one, so index 0 is position 1.
int toPosition(std::size_t index) {
    return index == std::string_view::npos ? -1 : static_cast<int>(index) + 1;
}

}  // namespace

int find(std::string_view text, std::string_view sub, int start, bool ignoreCase) {
    // A start of 3 begins the search at index 2.
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
    // from may equal the size, so an empty sub is still found at the very end: find("ab", "", 3)
    // gives 3.
    if (from > text.size()) return -1;
    if (!ignoreCase) return toPosition(text.find(sub, from));
    auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), sub.begin(),
                          sub.end(), [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
    // std::search returns its first iterator for an empty sub, so an empty sub is found at the
    // start position even when that is the end.
    if (it == text.end() && !sub.empty()) return -1;
    return static_cast<int>(it - text.begin()) + 1;
}

int findLast(std::string_view text, std::string_view sub) { return toPosition(text.rfind(sub)); }

int findBytes(std::string_view bytes, std::string_view sub) { return toPosition(bytes.find(sub)); }

Text left(std::string_view text, int n) {
    if (n <= 0) return {};
    // substr clamps the count, so an n past the length gives the whole text.
    return Text(text.substr(0, static_cast<std::size_t>(n)));
}

Text right(std::string_view text, int n) {
    if (n <= 0) return {};
    const auto count = std::min(text.size(), static_cast<std::size_t>(n));
    return Text(text.substr(text.size() - count));
}

Text mid(std::string_view text, int start, int n) {
    if (n <= 0) return {};
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
    // mid("abc", 3, 5) starts at index 2 and gives "c"; a start past the end gives "".
    if (from >= text.size()) return {};
    return Text(text.substr(from, static_cast<std::size_t>(n)));
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

Text trim(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && isBlank(text[b])) ++b;
    while (e > b && isBlank(text[e - 1])) --e;
    return Text(text.substr(b, e - b));
}

Text removeSpaces(std::string_view text) {
    Text out;
    out.reserve(text.size());
    for (char c : text)
        if (!isBlank(c)) out.push_back(c);
    return out;
}

TextArray split(std::string_view text, std::string_view separator) {
    TextArray pieces;
    // A trailing separator keeps an empty last piece: split("a,", ",") gives "a" and "".
    if (text.empty()) return pieces;
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) {
            pieces.emplace_back(text.substr(from));
            return pieces;
        }
        pieces.emplace_back(text.substr(from, at - from));
        from = at + separator.size();
    }
}

Text replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty from would match at the same position forever, so the text comes back unchanged.
    if (from.empty()) return Text(text);
    Text out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t at = text.find(from, pos);
        if (at == std::string_view::npos) break;
        out.append(text.substr(pos, at - pos));
        out.append(to);
        // The search resumes after the match, so inserted text is never rescanned:
        // replaceAll("aaa", "aa", "a") gives "aa".
        pos = at + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

Text toLower(std::string_view text) {
    Text out(text);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
}

std::string_view withoutLineEnd(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

Text toText(std::int32_t n) { return std::to_string(n); }

std::int32_t toInt(std::string_view text) {
    const Text t = trim(text);
    std::int32_t value = 0;
    const char* first = t.data();
    // from_chars takes no leading '+', so it is skipped; "  +12 " gives 12, and text that does not
    // parse leaves 0.
    if (!t.empty() && t[0] == '+') ++first;
    std::from_chars(first, t.data() + t.size(), value);
    return value;
}

Text bytesToText(std::string_view bytes) {
    // With no zero byte, find gives npos and min keeps the whole text.
    return Text(bytes.substr(0, std::min(bytes.size(), bytes.find('\0'))));
}

}  // namespace varnel
