// The code-page conversions and the keyword encoding on any bytes.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <map>
#include <optional>

#include "fuzz/fuzz_input.h"
#include "text/codepage.h"
#include "web/keyword.h"

using namespace varnel;

namespace {

bool isUtf8(std::string_view s) {
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(s.size());) {
        UChar32 c = 0;
        U8_NEXT(s.data(), i, static_cast<std::int32_t>(s.size()), c);
        if (c < 0) return false;
    }
    return true;
}

std::u16string unitsOf(std::string_view bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return units;
}

std::string utf8Of(UChar32 c) {
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(bytes, length, U8_MAX_LENGTH, c, error);
    return error ? std::string("\xEF\xBF\xBD")
                 : std::string(bytes, static_cast<std::size_t>(length));
}

// A character and the marks after it, converted as an independent reading
// says: a character with marks among which one is an accent (U+0300..U+036F)
// or a kana voicing mark converts as its NFC form does; with none of those,
// each character converts on its own. Only the first 30 marks count: those
// after them convert on their own.
std::optional<std::string> clusterGbk(const std::vector<UChar32>& cluster) {
    const std::size_t composedEnd = std::min<std::size_t>(cluster.size(), 31);
    bool accented = false;
    std::string head;
    std::string oneByOne;
    std::string rest;
    std::map<UChar32, std::string> alone;  // long runs repeat a few marks
    for (std::size_t i = 0; i < cluster.size(); ++i) {
        const UChar32 c = cluster[i];
        auto known = alone.find(c);
        if (known == alone.end()) known = alone.emplace(c, utf8ToGbk(utf8Of(c))).first;
        if (i < composedEnd) {
            head += utf8Of(c);
            oneByOne += known->second;
            accented =
                accented || (i > 0 && ((c >= 0x0300 && c <= 0x036F) || c == 0x3099 || c == 0x309A));
        } else {
            rest += known->second;
        }
    }
    if (!accented) return oneByOne + rest;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string composed;
    nfc->normalize(icu::UnicodeString::fromUTF8(head), status).toUTF8String(composed);
    if (U_FAILURE(status)) return std::nullopt;
    return utf8ToGbk(composed) + rest;
}

std::string utf8Of(const std::vector<UChar32>& chars) {
    std::string out;
    for (UChar32 c : chars) out += utf8Of(c);
    return out;
}

// Composition stays with each character and the marks that follow it: text
// cut before a character that is no mark converts as its two parts do, and
// the first character with its marks converts as clusterGbk() says.
void checkComposition(std::string_view bytes) {
    // Valid UTF-8 of the input's characters.
    const std::u16string units = toUtf16(bytes, CodePage::kUtf8);
    std::vector<UChar32> chars;
    for (int32_t i = 0; i < static_cast<int32_t>(units.size());) {
        UChar32 c = 0;
        U16_NEXT(units.data(), i, static_cast<int32_t>(units.size()), c);
        chars.push_back(c);
    }
    if (chars.empty()) return;
    const std::string text = utf8Of(chars);

    const std::size_t cut = static_cast<unsigned char>(bytes[0]) % chars.size();
    if (cut > 0 && u_getCombiningClass(chars[cut]) == 0) {
        const std::string head = utf8Of(std::vector<UChar32>(chars.begin(), chars.begin() + cut));
        FUZZ_CHECK(utf8ToGbk(text) == utf8ToGbk(head) + utf8ToGbk(text.substr(head.size())));
    }

    std::size_t end = 1;
    while (end < chars.size() && u_getCombiningClass(chars[end]) != 0) ++end;
    if (end == 1) return;
    std::vector<UChar32> cluster(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(end));
    if (const auto expected = clusterGbk(cluster))
        FUZZ_CHECK(utf8ToGbk(utf8Of(cluster)) == *expected);

    // One input in 256, those whose bytes add up to a multiple of 256 (as the
    // seed mark_run_in_two_classes): the same character with its marks
    // repeated to a run of some 200,000. Composing a run whole takes time
    // growing with its square: on such a run far longer than the fuzzer's
    // timeout. (Not every input: a run takes some 100 ms to check.)
    unsigned sum = 0;
    for (const char c : bytes) sum += static_cast<unsigned char>(c);
    if (sum % 256 != 0 || end < 3) return;
    const std::size_t marks = end - 1;
    const std::size_t runLength = 200'000 / marks * marks;
    std::vector<UChar32> head = cluster;  // the first 31 characters of the run
    while (head.size() < 31) head.push_back(chars[1 + (head.size() - 1) % marks]);
    head.resize(31);
    const auto headGbk = clusterGbk(head);
    if (!headGbk) return;
    std::vector<std::string> alone;
    for (std::size_t i = 1; i < end; ++i) alone.push_back(utf8ToGbk(utf8Of(chars[i])));
    std::string expected = *headGbk;
    for (std::size_t i = 30; i < runLength; ++i) expected += alone[i % marks];
    const std::string marksUtf8 =
        text.substr(utf8Of(chars[0]).size(), utf8Of(cluster).size() - utf8Of(chars[0]).size());
    std::string run = utf8Of(chars[0]);
    for (std::size_t i = 0; i < runLength; i += marks) run += marksUtf8;
    FUZZ_CHECK(utf8ToGbk(run) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::asBytes(data, size);

    const std::u16string fromUtf8 = toUtf16(bytes, CodePage::kUtf8);
    const Bytes wide = utf8ToUtf16(bytes);
    FUZZ_CHECK(wide.size() == 2 * fromUtf8.size());
    FUZZ_CHECK(unitsOf(wide) == fromUtf8);
    // Valid UTF-8 comes back unchanged; anything else comes back valid.
    const Bytes backToUtf8 = fromUtf16(fromUtf8, CodePage::kUtf8);
    FUZZ_CHECK(isUtf8(backToUtf8));
    if (isUtf8(bytes)) FUZZ_CHECK(backToUtf8 == bytes);

    // Nothing is lost whole: every character, or its replacement, gives bytes.
    FUZZ_CHECK(bytes.empty() || !utf8ToGbk(bytes).empty());
    const std::string gbkAsUtf8 = gbkToUtf8(bytes);
    FUZZ_CHECK(isUtf8(gbkAsUtf8) && (bytes.empty() || !gbkAsUtf8.empty()));
    for (const CodePage codePage : {CodePage::kAnsi, CodePage::kGbk, CodePage::kUtf8}) {
        toUtf16(bytes, codePage);
        fromUtf16(unitsOf(bytes), codePage);
    }

    if (!bytes.empty()) checkComposition(bytes);

    const Text keyword = bytesToText(bytes);
    const Text utf8 = web::keywordToUtf8(keyword);
    FUZZ_CHECK(!fuzz::hasZero(utf8) && isUtf8(utf8));
    // The keyword's way through UTF-16 agrees with the direct conversion.
    FUZZ_CHECK(utf8 == gbkToUtf8(keyword));
    for (const CodePage codePage : {CodePage::kAnsi, CodePage::kGbk, CodePage::kUtf8}) {
        // One zero unit, at the end.
        const Bytes units = web::toWide(keyword, codePage);
        FUZZ_CHECK(units.size() >= 2 && units.size() % 2 == 0);
        const std::u16string u = unitsOf(units);
        FUZZ_CHECK(u.find(u'\0') == u.size() - 1);
        FUZZ_CHECK(!fuzz::hasZero(web::toNarrow(units, codePage)));
        FUZZ_CHECK(!fuzz::hasZero(web::toNarrow(Bytes(bytes), codePage)));
    }
    return 0;
}
