#include "codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <memory>

#include "text/gbk_writer.h"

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

// Texts are converted in pieces of this many UTF-8 bytes or UTF-16 units, so
// a large page needs no whole copy in UTF-16 beside it.
constexpr std::size_t kPiece = std::size_t{16} << 10;

std::optional<Bytes> unitsToGbk(std::u16string_view units) {
    if (units.empty()) return Bytes();
    UConverter* converter = gbkConverter();
    if (converter == nullptr) return std::nullopt;
    Bytes out;
    out.reserve(units.size() * 2);  // at most 2 bytes a unit
    GbkWriter writer(converter, out);
    do {
        const std::size_t n = std::min(units.size(), kPiece);
        writer.add(units.substr(0, n), n == units.size());
        units.remove_prefix(n);
    } while (!units.empty());
    if (writer.failed()) return std::nullopt;
    return out;
}

// Where a piece of UTF-8 that should end near `end` may end: never inside a
// character's bytes, nor inside an invalid sequence that becomes one U+FFFD.
// Such a sequence is a lead byte and at most three continuation bytes, so a
// byte that is no continuation byte, or that follows three of them, starts
// anew.
std::size_t utf8PieceEnd(std::string_view utf8, std::size_t end) {
    if (end >= utf8.size()) return utf8.size();
    const auto continuation = [&](std::size_t at) {
        return (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80;
    };
    for (std::size_t back = 0; back < 4 && back < end; ++back) {
        if (!continuation(end - back)) return end - back;
    }
    return end;
}

std::optional<Bytes> utf8UnitsToGbk(std::string_view utf8) {
    if (utf8.empty()) return Bytes();
    UConverter* converter = gbkConverter();
    if (converter == nullptr) return std::nullopt;
    Bytes out;
    // Code page 936 never takes more bytes for a character than UTF-8 does.
    out.reserve(utf8.size());
    GbkWriter writer(converter, out);
    // A piece of UTF-8 gives at most one unit a byte.
    const std::size_t room = std::min(utf8.size(), kPiece);
    const auto units = std::make_unique_for_overwrite<UChar[]>(room);
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t end = utf8PieceEnd(utf8, at + kPiece);
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(units.get(), static_cast<int32_t>(room), &length, utf8.data() + at,
                             static_cast<int32_t>(end - at), 0xFFFD, nullptr, &status);
        if (U_FAILURE(status)) return std::nullopt;
        writer.add(std::u16string_view(units.get(), static_cast<std::size_t>(length)),
                   end == utf8.size(), !mayHoldComposingMark(utf8.substr(at, end - at)));
        at = end;
    }
    if (writer.failed()) return std::nullopt;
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
    return codePage == CodePage::kUtf8 ? unitsToUtf8(units) : unitsToGbk(units).value_or(Bytes());
}

Bytes utf16LeBytes(std::u16string_view units) {
    Bytes out(units.size() * 2, '\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        out[2 * i] = static_cast<char>(units[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return out;
}

std::u16string utf16Units(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2 + 1);  // room for the U+FFFD an odd byte may add
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        units.push_back(
            static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first));
    }
    return units;
}

Bytes utf8ToUtf16(std::string_view utf8) { return utf16LeBytes(utf8ToUnits(utf8)); }

Bytes utf8ToGbk(std::string_view utf8) { return utf8UnitsToGbk(utf8).value_or(Bytes()); }

std::optional<Bytes> tryUtf8ToGbk(std::string_view utf8) { return utf8UnitsToGbk(utf8); }

std::optional<Bytes> tryUtf16ToGbk(std::string_view bytes, bool bigEndian) {
    std::u16string units = utf16Units(bytes, bigEndian);
    // A surrogate without its other half stands for U+FFFD, as does a byte
    // left over at the end.
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (U16_IS_LEAD(units[i]) && i + 1 < units.size() && U16_IS_TRAIL(units[i + 1])) {
            ++i;
        } else if (U16_IS_SURROGATE(units[i])) {
            units[i] = u'\uFFFD';
        }
    }
    if (bytes.size() % 2 != 0) units.push_back(u'\uFFFD');
    return unitsToGbk(units);
}

std::string gbkToUtf8(std::string_view gbk) {
    if (gbk.empty()) return {};
    UConverter* converter = gbkConverter();
    if (converter == nullptr) return {};
    ucnv_resetToUnicode(converter);
    std::string out;
    // Most pages take one and a half times their bytes (a two-byte character
    // takes three); the room reserved and not used costs no memory.
    out.reserve(gbk.size() * 3);
    // In pieces, so a large page needs no whole copy in UTF-16 beside it.
    const std::size_t piece = std::min(gbk.size(), kPiece);  // a byte gives one unit at most
    const auto units = std::make_unique_for_overwrite<UChar[]>(piece);
    const std::size_t utf8Room = 3 * piece;  // a unit gives three bytes at most
    const auto utf8 = std::make_unique_for_overwrite<char[]>(utf8Room);
    const char* source = gbk.data();
    const char* const limit = source + gbk.size();
    UErrorCode status = U_ZERO_ERROR;
    do {
        UChar* target = units.get();
        status = U_ZERO_ERROR;
        ucnv_toUnicode(converter, &target, units.get() + piece, &source, limit, nullptr, true,
                       &status);
        if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) return {};
        int32_t length = 0;
        UErrorCode utf8Status = U_ZERO_ERROR;
        u_strToUTF8WithSub(utf8.get(), static_cast<int32_t>(utf8Room), &length, units.get(),
                           static_cast<int32_t>(target - units.get()), 0xFFFD, nullptr,
                           &utf8Status);
        if (U_FAILURE(utf8Status)) return {};
        out.append(utf8.get(), static_cast<std::size_t>(length));
    } while (status == U_BUFFER_OVERFLOW_ERROR);
    return out;
}

}  // namespace varnel
