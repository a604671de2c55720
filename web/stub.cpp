// Placeholder until the page request lands; keeps the other layers linking.
#include "cookies.h"
#include "fetch_page.h"
#include "keyword.h"
#include "url.h"

namespace varnel::web {
// Returns empty text for any arguments, and writes through none of the output pointers.
Text fetchPage(const Text&, int, const Text*, Text*, Text*, Text*, Text*, bool, Bytes*, const Text*,
               Text*) {
    return {};
}
// The second argument is ignored: the body bytes are turned into text as they are.
Text decodeBody(const Bytes& body, const Text&) { return bytesToText(body); }
Text textBetween(const Text&, const Text&, const Text&, int, bool) { return {}; }
Text headerValue(const Text&) { return {}; }
Text urlHost(const Text&, bool, bool) { return {}; }
// Gives 80 for every address, as urlPath below gives "/".
int urlPort(const Text&) { return 80; }
Text urlPath(const Text&) { return "/"; }
// Changes neither argument and returns the first as it came.
Text mergeCookies(Text& cookieText, Text&) { return cookieText; }
Text cookieName(const Text& piece) { return piece; }
bool hasCookieName(const TextArray&, const Text&) { return false; }
Text dedupePieces(const Text& text, const Text&) { return text; }
// -1, no match, for any array and text.
int indexOfText(const TextArray&, const Text&) { return -1; }
Text keywordToUtf8(const Text& keyword) { return keyword; }
// Both conversions give an empty result whatever their input.
Bytes toWide(const Text&, int) { return {}; }
Text toNarrow(const Bytes&, int) { return {}; }
}  // namespace varnel::web
