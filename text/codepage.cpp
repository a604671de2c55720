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

// The marks that compose with a character into one that code page 936 has:
// the accents of pinyin and other Latin letters (and of Cyrillic ё and й),
// U+0300..U+036F, and the kana voicing marks U+3099 and U+309A. With any
// other marks a character would end as "?" composed or not.
bool composesFor936(char16_t u) {
    return static_cast<char16_t>(u - 0x0300) < 0x70 || static_cast<char16_t>(u - 0x3099) < 2;
}

// Runs over every unit of every page, so it is kept branch-free for the vectorizer.
bool hasComposingMark(std::u16string_view units) {
    unsigned found = 0;
    for (char16_t u : units)
        found |= (static_cast<char16_t>(u - 0x0300) < 0x70 ? 1U : 0U) |
                 (static_cast<char16_t>(u - 0x3099) < 2 ? 1U : 0U);
    return found != 0;
}

bool isMark(UChar32 c) { return u_getCombiningClass(c) != 0; }

// Each character with the combining marks that follow it, composed as Unicode
// composes them (normalised to NFC) when one of the marks composes for code
// page 936: "e" + U+0301 is "é", "か" + U+3099 is "が". Nothing else changes:
// a character that no such mark follows stays as it is, even one that
// normalising the whole text would rewrite (U+FA0C).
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
        bool composes = false;
        while (i < length) {
            int32_t next = i;
            UChar32 c = 0;
            U16_NEXT(units.data(), next, length, c);
            if (!isMark(c)) break;
            composes = composes || (U_IS_BMP(c) && composesFor936(static_cast<char16_t>(c)));
            i = next;
        }
        const std::u16string_view cluster =
            units.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        if (!composes) {
            out.append(cluster);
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
    if (hasComposingMark(units)) {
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
