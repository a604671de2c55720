#include "codepage.h"

#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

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

// Runs over every unit of every page, so it is kept branch-free for the vectorizer.
bool hasCombiningMark(std::u16string_view units) {
    unsigned found = 0;
    for (char16_t u : units) found |= static_cast<char16_t>(u - 0x0300) < 0x70 ? 1U : 0U;
    return found != 0;
}

// Base letter + combining mark becomes the precomposed letter, which code
// page 936 may have where it has no code for the mark.
std::u16string composed(std::u16string_view units) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::u16string(units);
    icu::UnicodeString source(false, units.data(), static_cast<int32_t>(units.size()));
    icu::UnicodeString result = nfc->normalize(source, status);
    if (U_FAILURE(status)) return std::u16string(units);
    return std::u16string(result.getBuffer(), static_cast<std::size_t>(result.length()));
}

Bytes unitsToGbk(std::u16string_view units) {
    if (units.empty()) return {};
    UConverter* converter = gbkConverter();
    if (converter == nullptr) return {};
    std::u16string composedUnits;
    if (hasCombiningMark(units)) {
        composedUnits = composed(units);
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
