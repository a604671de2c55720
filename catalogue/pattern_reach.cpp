#include "catalogue/pattern_reach.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/regex_engine.h"

namespace varnel::catalogue {
namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Past the "]" that closes the class opening at `i`.
std::size_t classEnd(std::string_view p, std::size_t i) {
    std::size_t j = i + 1;
    if (j < p.size() && p[j] == '^') ++j;
    if (j < p.size() && p[j] == ']') ++j;
    while (j < p.size() && p[j] != ']') {
        if (p[j] == '\\') {
            j += 2;
        } else if (p[j] == '[' && j + 1 < p.size() && p[j + 1] == ':') {
            const std::size_t close = p.find(":]", j + 2);
            j = close == std::string_view::npos ? p.size() : close + 2;
        } else {
            ++j;
        }
    }
    return std::min(j + 1, p.size());
}

// Past "{n}", "{n,}" or "{n,m}" at `i`; `i` itself when there is none.
std::size_t countEnd(std::string_view p, std::size_t i) {
    if (i >= p.size() || p[i] != '{') return i;
    std::size_t j = i + 1;
    const std::size_t digits = j;
    while (j < p.size() && isDigit(p[j])) ++j;
    if (j == digits) return i;
    if (j < p.size() && p[j] == ',') {
        ++j;
        while (j < p.size() && isDigit(p[j])) ++j;
    }
    return j < p.size() && p[j] == '}' ? j + 1 : i;
}

// Past the atom starting at `i`, its repetition included.
std::size_t atomEnd(std::string_view p, std::size_t i) {
    std::size_t j = i + 1;
    const char c = p[i];
    if (c == '\\') {
        j = std::min(i + 2, p.size());
        if (j < p.size() && p[j] == '{' &&
            (p[i + 1] == 'p' || p[i + 1] == 'P' || p[i + 1] == 'x')) {
            const std::size_t close = p.find('}', j);
            j = close == std::string_view::npos ? p.size() : close + 1;
        }
    } else if (c == '[') {
        j = classEnd(p, i);
    } else if (c == '(') {
        int depth = 1;
        while (j < p.size() && depth > 0) {
            if (p[j] == '\\') {
                j += 2;
                continue;
            }
            if (p[j] == '[') {
                j = classEnd(p, j);
                continue;
            }
            if (p[j] == '(') ++depth;
            if (p[j] == ')') --depth;
            ++j;
        }
        j = std::min(j, p.size());
    } else {
        while (j < p.size() && isContinuation(p[j])) ++j;
    }
    // The repetition, then its lazy or possessive mark.
    std::size_t k = j;
    if (k < p.size() && (p[k] == '*' || p[k] == '+' || p[k] == '?')) {
        ++k;
    } else {
        k = countEnd(p, k);
    }
    if (k != j && k < p.size() && (p[k] == '?' || p[k] == '+')) ++k;
    return k;
}

// The pattern's top-level atoms, each as its end offset; one atom for a
// pattern with a top-level alternative, whose pieces are no prefix of it.
std::vector<std::size_t> atomEnds(std::string_view p) {
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < p.size(); i = ends.back()) {
        if (p[i] == '|') return {p.size()};
        ends.push_back(atomEnd(p, i));
    }
    return ends;
}

// Where the first match of `pattern` starts and ends in `text`; nothing when
// it does not match or does not compile.
struct Span {
    bool found = false;
    std::size_t end = 0;
};
Span firstMatch(std::string_view pattern, std::string_view text) {
    const re2::RE2 re("(?m)" + std::string(pattern), regexOptions(false));
    if (!re.ok()) return {};
    re2::StringPiece match;
    if (!re.Match(text, 0, text.size(), re2::RE2::UNANCHORED, &match, 1)) return {};
    return {true, static_cast<std::size_t>(match.data() - text.data()) + match.size()};
}

}  // namespace

PatternReach patternReach(const Text& pattern, const Text& pageText, int context) {
    const std::string pat = toUtf8(pattern);
    const std::string page = toUtf8(pageText);
    const std::vector<std::size_t> ends = atomEnds(pat);

    // A longer leading piece matches only where a shorter one does, so the
    // longest one that matches is found by halving.
    std::size_t lo = 0;  // atoms known to match
    std::size_t hi = ends.size();
    Span reach;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        const Span span = firstMatch(std::string_view(pat).substr(0, ends[mid - 1]), page);
        if (span.found) {
            lo = mid;
            reach = span;
        } else {
            hi = mid - 1;
        }
    }
    // The last piece found is the longest: `reach` is its first match.
    const std::size_t cut = lo == 0 ? 0 : ends[lo - 1];

    PatternReach result;
    result.matched = fromUtf8(std::string_view(pat).substr(0, cut));
    result.rest = fromUtf8(std::string_view(pat).substr(cut));
    if (lo == 0 || !reach.found) return result;

    const std::string_view all(page);
    const std::size_t at = reach.end;
    const Text upTo = fromUtf8(all.substr(0, at));
    result.stop = static_cast<int>(upTo.size()) + 1;
    result.line =
        static_cast<int>(std::count(all.begin(), all.begin() + static_cast<long>(at), '\n')) + 1;
    const auto width = static_cast<std::size_t>(std::max(context, 0));
    std::size_t from = at > width ? at - width : 0;
    while (from < at && isContinuation(all[from])) ++from;
    std::size_t to = std::min(all.size(), at + width);
    while (to > at && to < all.size() && isContinuation(all[to])) --to;
    result.before = fromUtf8(all.substr(from, at - from));
    result.after = fromUtf8(all.substr(at, to - at));
    return result;
}

}  // namespace varnel::catalogue
