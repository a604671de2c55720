#include "codepage.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>

namespace varnel {
namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Every character the code page lacks becomes the substitute, the "default
// ignorable" ones (U+200B, U+FEFF, variation selectors, ...) included: ICU's
// own substitute callback drops those silently, and a reader should see that
// something stood there.
void substituteEvery(const void* /*context*/, UConverterFromUnicodeArgs* args,
                     const UChar* /*units*/, int32_t /*length*/, UChar32 /*codePoint*/,
                     UConverterCallbackReason reason, UErrorCode* status) {
    if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
    *status = U_ZERO_ERROR;
    ucnv_cbFromUWriteSub(args, 0, status);
}

// One converter per thread: opening one costs more than a short conversion.
UConverter* gbkConverter() {
    thread_local ConverterPtr converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr c(ucnv_open("windows-936-2000", &status));
        if (c) {
            // Best-fit mappings: a character without a code of its own takes a
            // close one (a soft hyphen becomes "-") rather than "?".
            ucnv_setFallback(c.get(), true);
            status = U_ZERO_ERROR;
            ucnv_setSubstChars(c.get(), "?", 1, &status);
            status = U_ZERO_ERROR;
            ucnv_setFromUCallBack(c.get(), substituteEvery, nullptr, nullptr, nullptr, &status);
        }
        return c;
    }();
    return converter.get();
}

std::u16string utf8ToUnits(std::string_view utf8) {
    std::u16string out(utf8.size(), u'\0');  // UTF-16 never needs more units than UTF-8 bytes
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string unitsToUtf8(std::u16string_view units) {
    std::string out(units.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, units.data(),
                       static_cast<int32_t>(units.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Whether the text may hold a combining mark (canonical combining class
// above 0). It runs over every unit of every page, so it is a branch-free test
// for the vectorizer over the blocks that hold marks (and surrogates, for
// those beyond the BMP); CJK, kana, ASCII and general punctuation pass it.
bool mayHoldMark(std::u16string_view units) {
    const auto in = [](char16_t u, unsigned first, unsigned count) {
        return static_cast<unsigned>(u - first) < count ? 1U : 0U;
    };
    unsigned found = 0;
    for (char16_t u : units)
        found |= in(u, 0x0300, 0x1D00) | in(u, 0x20D0, 0x30) | in(u, 0x2CEF, 0x111) |
                 in(u, 0x302A, 0x6) | in(u, 0x3099, 0x2) | in(u, 0xA66F, 0x591) |
                 in(u, 0xD800, 0x800) | in(u, 0xFB1E, 0x1) | in(u, 0xFE20, 0x10);
    return found != 0;
}

bool isMark(UChar32 c) { return u_getCombiningClass(c) != 0; }

// Each character with the combining marks that follow it, composed as Unicode
// composes them (normalised to NFC), so code page 936 may have a code for the
// result where it has none for the mark: "e" + U+0301 is "é", "か" + U+3099
// is "が". Nothing else changes: a character that no mark follows stays as it
// is, even one that normalising the whole text would rewrite (U+FA0C).
std::u16string composedClusters(std::u16string_view units) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::u16string(units);
    std::u16string out;
    out.reserve(units.size());
    const auto length = static_cast<int32_t>(units.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        U16_FWD_1(units.data(), i, length);
        const int32_t characterEnd = i;
        int32_t end = i;
        while (end < length) {
            int32_t next = end;
            UChar32 c = 0;
            U16_NEXT(units.data(), next, length, c);
            if (!isMark(c)) break;
            end = next;
        }
        const std::u16string_view cluster =
            units.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
        i = end;
        if (end == characterEnd) {
            out.append(cluster);  // no mark follows
            continue;
        }
        const icu::UnicodeString source(false, cluster.data(),
                                        static_cast<int32_t>(cluster.size()));
        const icu::UnicodeString result = nfc->normalize(source, status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            out.append(cluster);
        } else {
            out.append(result.getBuffer(), static_cast<std::size_t>(result.length()));
        }
    }
    return out;
}

Bytes unitsToGbk(std::u16string_view units) {
    if (units.empty()) return {};
    UConverter* converter = gbkConverter();
    if (converter == nullptr) return {};
    std::u16string composedUnits;
    if (mayHoldMark(units)) {
        composedUnits = composedClusters(units);
        units = composedUnits;
    }
    Bytes out(units.size() * 2, '\0');  // at most 2 bytes a unit
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()), units.data(),
                        static_cast<int32_t>(units.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::u16string gbkToUnits(std::string_view gbk) {
    if (gbk.empty()) return {};
    UConverter* converter = gbkConverter();
    if (converter == nullptr) return {};
    std::u16string out(gbk.size(), u'\0');  // one unit per byte at most
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                         gbk.data(), static_cast<int32_t>(gbk.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace

std::u16string toUtf16(std::string_view bytes, CodePage codePage) {
    return codePage == CodePage::kUtf8 ? utf8ToUnits(bytes) : gbkToUnits(bytes);
}

Bytes fromUtf16(std::u16string_view units, CodePage codePage) {
    return codePage == CodePage::kUtf8 ? unitsToUtf8(units) : unitsToGbk(units);
}

Bytes utf8ToUtf16(std::string_view utf8) {
    const std::u16string units = utf8ToUnits(utf8);
    Bytes out(units.size() * 2, '\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        out[2 * i] = static_cast<char>(units[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return out;
}

Bytes utf8ToGbk(std::string_view utf8) { return unitsToGbk(utf8ToUnits(utf8)); }

std::string gbkToUtf8(std::string_view gbk) { return unitsToUtf8(gbkToUnits(gbk)); }

}  // namespace varnel
