// The match object with a random pattern over a random subject: pattern,
// subject, replacement and option bytes, as zero-separated fields.
#include "catalogue/regex_match.h"
#include "fuzz/fuzz_input.h"
#include "text/codepage.h"

using namespace varnel;
using catalogue::RegexMatch;

namespace {

// The answer is "" and -1 for anything outside the matches and groups.
void checkPosition(int position, const Text& subject) {
    FUZZ_CHECK(position == -1 || position == -2 ||
               (position >= 0 && static_cast<std::size_t>(position) <= subject.size()));
}

void checkOutside(const Text& text, int position) { FUZZ_CHECK(text.empty() && position == -1); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto f = fuzz::fields(fuzz::asBytes(data, size), 4);
    const Text& pattern = f[0];
    const Text& subject = f[1];
    const Text& replacement = f[2];
    // No option bytes: the loaders' defaults.
    const unsigned options = f[3].empty() ? 0b0110u : static_cast<unsigned char>(f[3][0]);
    const bool caseSensitive = (options & 1u) != 0;
    const bool multiline = (options & 2u) != 0;
    const bool global = (options & 4u) != 0;
    const bool quoteMarker = (options & 8u) != 0;

    RegexMatch match;
    const bool compiled =
        match.create(pattern, subject, caseSensitive, multiline, global, quoteMarker);
    if (!quoteMarker) FUZZ_CHECK(match.patternText() == pattern);
    const int n = match.matchCount();
    FUZZ_CHECK(n >= 0 && (compiled || n == 0));
    if (!global) FUZZ_CHECK(n <= 1);
    const int groups = match.subMatchCount();
    FUZZ_CHECK(groups >= 0 && (n > 0 || groups == 0));

    int position = 0;
    checkOutside(match.matchText(0, &position), position);
    checkOutside(match.matchText(n + 1, &position), position);
    checkOutside(match.subMatchText(1, 0, &position), position);
    checkOutside(match.subMatchText(1, groups + 1, &position), position);
    // When the subject survives the trip through UTF-8 and the pattern cannot
    // cut a character in two (\C matches a single byte), every text taken is
    // a piece of the subject, found at or before where it matched.
    const bool exact =
        pattern.find("\\C") == Text::npos && utf8ToGbk(gbkToUtf8(subject)) == subject;
    const auto checkTaken = [&](const Text& taken) {
        FUZZ_CHECK(!fuzz::hasZero(taken));
        checkPosition(position, subject);
        if (exact) FUZZ_CHECK(position >= 0);
    };
    // Every match, and the groups of the first few.
    for (int i = 1; i <= n; ++i) {
        checkTaken(match.matchText(i, &position));
        for (int g = 1; i <= 8 && g <= groups; ++g) checkTaken(match.subMatchText(i, g, &position));
    }

    // "$`", "$'" and "$&" copy up to the whole subject per match, so the
    // result may grow with matches x replacement x subject: keep the run
    // within its memory.
    if (static_cast<std::uint64_t>(n) * replacement.size() * subject.size() <= (1u << 26)) {
        const Text replaced = match.replace(replacement);
        FUZZ_CHECK(!fuzz::hasZero(replaced));
        if (!compiled) FUZZ_CHECK(replaced.empty());
        if (compiled && n == 0) FUZZ_CHECK(replaced == subject);
    }

    // Matching on demand gives the same matches, asked for one by one.
    if (options == 0b0110u) {
        RegexMatch lazy;
        FUZZ_CHECK(lazy.createOnDemand(pattern, subject) == compiled);
        int i = 1;
        for (; lazy.hasMatch(i); ++i) {
            FUZZ_CHECK(i <= n && lazy.matchText(i, &position) == match.matchText(i, nullptr));
            if (i <= 8 && groups > 0) {
                FUZZ_CHECK(lazy.subMatchText(i, groups, nullptr) ==
                           match.subMatchText(i, groups, nullptr));
            }
        }
        FUZZ_CHECK(i == n + 1 && lazy.matchCount() == n && lazy.subMatchCount() == groups);
    }

    // A copy shares the results; a later create on it leaves the original alone.
    RegexMatch copy = match;
    FUZZ_CHECK(copy.matchCount() == n && copy.matchText(n, nullptr) == match.matchText(n, nullptr));
    copy.create(replacement, subject);
    FUZZ_CHECK(match.matchCount() == n);
    return 0;
}
