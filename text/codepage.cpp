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

// Whether UTF-8 bytes may hold a mark that composes for code page 936: those
// all start with 0xCC, 0xCD or 0xE3. Half the bytes of a look at the units,
// and kept branch-free for the vectorizer.
bool mayHoldComposingMark(std::string_view utf8) {
    unsigned found = 0;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        found |= (b == 0xCC ? 1U : 0U) | (b == 0xCD ? 1U : 0U) | (b == 0xE3 ? 1U : 0U);
    }
    return found != 0;
}

// Every character below U+0300 is a starter.
bool isMark(UChar32 c) { return c >= 0x0300 && u_getCombiningClass(c) != 0; }

// At most this many marks after a character are composed with it, as in
// Unicode's stream-safe text format: no written text needs more. Marks past
// them are left as they stand, so a page that is one endless run of marks
// costs no more than a page of letters (composing a run whole takes time that
// grows with the square of its length).
constexpr int kMaxComposedMarks = 30;

// Texts are converted in pieces of this many UTF-8 bytes or UTF-16 units, so
// a large page needs no whole copy in UTF-16 beside it.
constexpr std::size_t kPiece = std::size_t{16} << 10;

// Code page 936 bytes from UTF-16 handed over in pieces. Each character is
// composed with the marks that follow it (normalised to NFC) when one of those
// marks composes for code page 936: "e" + U+0301 is "é", "か" + U+3099 is "が".
// Nothing else changes: a character that no such mark follows stays as it is,
// even one that normalising the whole text would rewrite (U+FA0C). A
// character cut from its marks at the end of a piece waits for the next one.
class GbkWriter {
public:
    GbkWriter(UConverter* converter, Bytes& out) : converter_(converter), out_(out) {
        ucnv_resetFromUnicode(converter_);
        UErrorCode status = U_ZERO_ERROR;
        nfc_ = icu::Normalizer2::getNFCInstance(status);
        if (U_FAILURE(status)) nfc_ = nullptr;
    }

    // noMarks: the caller knows that `units` hold no mark that composes.
    void add(std::u16string_view units, bool last, bool noMarks = false) {
        if (!pending_.empty() && !mayContinue(units)) {
            // The character that waited has all its marks.
            const std::u16string waited = std::move(pending_);
            pending_.clear();
            process(waited, false, false, false);
        }
        if (!mayContinue(units)) passMarks_ = false;
        if (pending_.empty()) {
            process(units, !last, last, noMarks);
        } else {
            pending_.append(units);
            process(pending_, !last, last, false);
        }
    }

    bool failed() const { return failed_; }

private:
    // Whether `units` may belong to the character before them: they start
    // with a mark, or with the second half of a character cut in two.
    static bool mayContinue(std::u16string_view units) {
        if (units.empty()) return false;
        if (U16_IS_TRAIL(units[0])) return true;
        UChar32 c = 0;
        int32_t i = 0;
        U16_NEXT(units.data(), i, static_cast<int32_t>(units.size()), c);
        return isMark(c);
    }

    // Writes the clusters of `text`, keeping back for the next piece one that
    // more text may yet add marks to.
    void process(std::u16string_view text, bool more, bool flush, bool noMarks) {
        constexpr std::size_t kUnknown = std::u16string_view::npos;
        std::size_t done = kUnknown;
        if (!passMarks_ && (noMarks || !hasComposingMark(text))) {
            // Nothing to compose: written as it stands, up to the last
            // character, which the next piece may give marks.
            done = more ? lastClusterStart(text) : text.size();
            if (done != kUnknown) write(text.substr(0, done), flush);
        }
        if (done == kUnknown) {
            composed_.clear();
            done = composeClusters(text, more);
            write(composed_, flush);
        }
        keep(text, done);
    }

    // Where the last character of `text` begins, counting the marks after it
    // with it; npos when more marks than are ever composed stand at the end.
    static std::size_t lastClusterStart(std::u16string_view text) {
        auto i = static_cast<int32_t>(text.size());
        for (int marks = 0; i > 0 && marks <= kMaxComposedMarks; ++marks) {
            UChar32 c = 0;
            U16_PREV(text.data(), 0, i, c);
            if (!isMark(c)) return static_cast<std::size_t>(i);
        }
        return i == 0 ? 0 : std::u16string_view::npos;
    }

    // Composes the clusters of `text` into composed_; returns the units used.
    // With more to come, a cluster that reaches the end of `text` and may take
    // more marks waits.
    std::size_t composeClusters(std::u16string_view text, bool more) {
        const auto length = static_cast<int32_t>(text.size());
        const char16_t* units = text.data();
        int32_t i = 0;
        if (passMarks_) {
            i = skipMarks(units, 0, length);
            composed_.append(units, static_cast<std::size_t>(i));
            if (i == length) return text.size();
            passMarks_ = false;
        }
        while (i < length) {
            const int32_t start = i;
            U16_FWD_1(units, i, length);
            if (more && i == length && U16_IS_LEAD(units[i - 1]))
                return static_cast<std::size_t>(start);
            int marks = 0;
            bool composes = false;
            while (i < length && marks < kMaxComposedMarks) {
                int32_t next = i;
                UChar32 c = 0;
                U16_NEXT(units, next, length, c);
                if (more && next == length && U16_IS_LEAD(units[next - 1]))
                    return static_cast<std::size_t>(start);
                if (!isMark(c)) break;
                composes = composes || (U_IS_BMP(c) && composesFor936(static_cast<char16_t>(c)));
                ++marks;
                i = next;
            }
            if (more && i == length && marks < kMaxComposedMarks)
                return static_cast<std::size_t>(start);
            appendCluster(std::u16string_view(units + start, static_cast<std::size_t>(i - start)),
                          composes);
            if (marks == kMaxComposedMarks) {
                const int32_t from = i;
                i = skipMarks(units, i, length);
                composed_.append(units + from, static_cast<std::size_t>(i - from));
                if (i == length) {
                    passMarks_ = true;
                    return text.size();
                }
            }
        }
        return text.size();
    }

    // Past the marks from `i` on.
    static int32_t skipMarks(const char16_t* units, int32_t i, int32_t length) {
        while (i < length) {
            int32_t next = i;
            UChar32 c = 0;
            U16_NEXT(units, next, length, c);
            if (!isMark(c)) break;
            i = next;
        }
        return i;
    }

    void appendCluster(std::u16string_view cluster, bool composes) {
        if (composes && nfc_ != nullptr) {
            UErrorCode status = U_ZERO_ERROR;
            const icu::UnicodeString source(false, cluster.data(),
                                            static_cast<int32_t>(cluster.size()));
            nfc_->normalize(source, normalized_, status);
            if (U_SUCCESS(status)) {
                composed_.append(normalized_.getBuffer(),
                                 static_cast<std::size_t>(normalized_.length()));
                return;
            }
        }
        composed_.append(cluster);
    }

    void write(std::u16string_view units, bool flush) {
        const UChar* source = units.data();
        const UChar* const limit = source + units.size();
        char buffer[32768];
        UErrorCode status = U_ZERO_ERROR;
        do {
            char* target = buffer;
            status = U_ZERO_ERROR;
            ucnv_fromUnicode(converter_, &target, buffer + sizeof buffer, &source, limit, nullptr,
                             flush, &status);
            out_.append(buffer, static_cast<std::size_t>(target - buffer));
        } while (status == U_BUFFER_OVERFLOW_ERROR);
        if (U_FAILURE(status)) failed_ = true;
    }

    // What `text` holds after its first `done` units waits for the next piece.
    void keep(std::u16string_view text, std::size_t done) {
        if (text.data() == pending_.data()) {
            pending_.erase(0, done);
        } else {
            pending_.assign(text.substr(done));
        }
    }

    UConverter* converter_;
    Bytes& out_;
    const icu::Normalizer2* nfc_ = nullptr;
    std::u16string pending_;   // the end of the last piece: one character and its marks
    std::u16string composed_;  // the clusters of a piece, composed
    icu::UnicodeString normalized_;
    bool passMarks_ = false;  // within marks past those composed, which stay as they are
    bool failed_ = false;
};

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

Bytes utf8ToUtf16(std::string_view utf8) {
    const std::u16string units = utf8ToUnits(utf8);
    Bytes out(units.size() * 2, '\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        out[2 * i] = static_cast<char>(units[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return out;
}

Bytes utf8ToGbk(std::string_view utf8) { return utf8UnitsToGbk(utf8).value_or(Bytes()); }

std::optional<Bytes> tryUtf8ToGbk(std::string_view utf8) { return utf8UnitsToGbk(utf8); }

std::optional<Bytes> tryUtf16ToGbk(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2 + 1);
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        units.push_back(
            static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first));
    }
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
