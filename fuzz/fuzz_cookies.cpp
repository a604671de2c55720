// Cookie merging: the caller's cookie text, the response's cookies and a
// separator for dedupePieces, as zero-separated fields.
#include <set>

#include "fuzz/fuzz_input.h"
#include "web/cookies.h"

using namespace varnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto f = fuzz::fields(fuzz::asBytes(data, size), 3);
    Text cookieText = f[0];
    Text newCookies = f[1];

    const Text merged = web::mergeCookies(cookieText, newCookies);
    FUZZ_CHECK(merged == cookieText);
    FUZZ_CHECK(removeSpaces(newCookies) == newCookies);
    // Pieces without blanks, none empty, none deleted, none twice.
    std::set<Text> seen;
    for (const Text& piece : split(cookieText, "; ")) {
        FUZZ_CHECK(!piece.empty() && removeSpaces(piece) == piece);
        FUZZ_CHECK(piece.find(';') == Text::npos);
        FUZZ_CHECK(!piece.ends_with("=deleted"));
        FUZZ_CHECK(seen.insert(piece).second);
    }

    const Text name = web::cookieName(f[0]);
    FUZZ_CHECK(fuzz::isTrimmed(name));
    const Text deduped = web::dedupePieces(f[0], f[2]);
    FUZZ_CHECK(deduped.size() <= f[0].size());
    return 0;
}
