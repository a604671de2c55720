// The code-page conversions and the keyword encoding on any bytes.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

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
    icu::UnicodeString one(c);
    std::string out;
    one.toUTF8String(out);
    return out;
}

// Composition stays with each character and the marks that follow it: text
// cut before a character that is no mark converts as its two parts do. A
// character with marks among which one is an accent (U+0300..U+036F) or a
// kana voicing mark converts as its NFC form does; with none of those, each
// character converts on its own.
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
    std::string text;
    for (UChar32 c : chars) text += utf8Of(c);

    const std::size_t cut = static_cast<unsigned char>(bytes[0]) % chars.size();
    if (cut > 0 && u_getCombiningClass(chars[cut]) == 0) {
        std::string head;
        for (std::size_t i = 0; i < cut; ++i) head += utf8Of(chars[i]);
        FUZZ_CHECK(utf8ToGbk(text) == utf8ToGbk(head) + utf8ToGbk(text.substr(head.size())));
    }

    // The first character and the marks after it.
    std::size_t end = 1;
    bool accented = false;
    for (; end < chars.size() && u_getCombiningClass(chars[end]) != 0; ++end)
        accented = accented || (chars[end] >= 0x0300 && chars[end] <= 0x036F) ||
                   chars[end] == 0x3099 || chars[end] == 0x309A;
    if (end == 1) return;
    std::string cluster;
    std::string oneByOne;
    for (std::size_t i = 0; i < end; ++i) {
        cluster += utf8Of(chars[i]);
        oneByOne += utf8ToGbk(utf8Of(chars[i]));
    }
    if (!accented) {
        FUZZ_CHECK(utf8ToGbk(cluster) == oneByOne);
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return;
    std::string composed;
    nfc->normalize(icu::UnicodeString::fromUTF8(cluster), status).toUTF8String(composed);
    if (U_SUCCESS(status)) FUZZ_CHECK(utf8ToGbk(cluster) == utf8ToGbk(composed));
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
