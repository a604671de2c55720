/*
 * Merges a kept cookie text with a response's cookies as name=value pieces. mergeCookies rewrites
 * both arguments in place. It lets each name the response sends replace the kept piece of that
 * name, drops pieces ending in "=deleted", joins the rest with "; " and removes exact repeats.
 * cookieName, hasCookieName and indexOfText are the lookups it relies on.
 */
#include "web/cookies.h"

namespace varnel::web {
namespace {

constexpr std::string_view kDeletedMark = "=deleted";

bool isDeleted(const Text& piece) {
    return piece.size() >= kDeletedMark.size() && piece.ends_with(kDeletedMark);
}

// Pieces between ";", without the empty ones a trailing ";" or a Set-Cookie
// line without attributes leaves behind.
TextArray pieces(const Text& text) {
    TextArray out;
    for (Text& piece : split(text, ";"))
        if (!piece.empty()) out.push_back(std::move(piece));
    return out;
}

Text withoutLastBytes(const Text& text, std::size_t count) {
    return left(text, static_cast<int>(text.size()) - static_cast<int>(count));
}

}  // namespace

// Example: kept "a=1;b=2" and new "b=deleted" give merged [b=deleted, a=1], since b=2 is skipped
// by its name. The join then drops b=deleted, so the result is "a=1" and the cookie b is gone.
Text mergeCookies(Text& cookieText, Text& newCookies) {
    cookieText = removeSpaces(cookieText);
    newCookies = removeSpaces(newCookies);
    const TextArray old = pieces(cookieText);
    TextArray merged = pieces(newCookies);
    // The response wins; of several old pieces with one name the first enters.
    for (const Text& piece : old)
        if (!hasCookieName(merged, cookieName(piece))) merged.push_back(piece);
    cookieText.clear();
    for (const Text& piece : merged) {
        if (isDeleted(piece)) continue;
        cookieText += piece;
        cookieText += "; ";
    }
    cookieText = withoutLastBytes(cookieText, 2);
    cookieText = dedupePieces(cookieText, "; ");
    return cookieText;
}

Text cookieName(const Text& piece) {
    const int equals = find(piece, "=");
    return trim(equals == -1 ? piece : left(piece, equals - 1));
}

bool hasCookieName(const TextArray& list, const Text& name) {
    for (const Text& item : list)
        if (cookieName(item) == name) return true;
    return false;
}

Text dedupePieces(const Text& text, const Text& separator) {
    TextArray kept;
    Text result;
    for (const Text& piece : split(text, separator)) {
        if (indexOfText(kept, piece) != -1) continue;
        kept.push_back(piece);
        result += piece;
        result += separator;
    }
    return withoutLastBytes(result, separator.size());
}

// Positions count from 1, so a found text never gives 0; -1 when the text is not listed.
int indexOfText(const TextArray& list, const Text& text) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == text) return static_cast<int>(i) + 1;
    return -1;
}

}  // namespace varnel::web
