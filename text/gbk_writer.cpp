#include "text/gbk_writer.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace varnel {
namespace {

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

// Every character below U+0300 is a starter.
bool isMark(UChar32 c) { return c >= 0x0300 && u_getCombiningClass(c) != 0; }

// At most this many marks after a character are composed with it, as in
// Unicode's stream-safe text format: no written text needs more. Marks past
// them are left as they stand, so a page that is one endless run of marks
// costs no more than a page of letters (composing a run whole takes time that
// grows with the square of its length).
constexpr int kMaxComposedMarks = 30;

}  // namespace

bool mayHoldComposingMark(std::string_view utf8) {
    unsigned found = 0;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        found |= (b == 0xCC ? 1U : 0U) | (b == 0xCD ? 1U : 0U) | (b == 0xE3 ? 1U : 0U);
    }
    return found != 0;
}

GbkWriter::GbkWriter(UConverter* converter, Bytes& out) : converter_(converter), out_(out) {
    ucnv_resetFromUnicode(converter_);
    UErrorCode status = U_ZERO_ERROR;
    nfc_ = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) nfc_ = nullptr;
}

void GbkWriter::add(std::u16string_view units, bool last, bool noMarks) {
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

bool GbkWriter::mayContinue(std::u16string_view units) {
    if (units.empty()) return false;
    if (U16_IS_TRAIL(units[0])) return true;
    UChar32 c = 0;
    int32_t i = 0;
    U16_NEXT(units.data(), i, static_cast<int32_t>(units.size()), c);
    return isMark(c);
}

void GbkWriter::process(std::u16string_view text, bool more, bool flush, bool noMarks) {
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

std::size_t GbkWriter::lastClusterStart(std::u16string_view text) {
    auto i = static_cast<int32_t>(text.size());
    for (int marks = 0; i > 0 && marks <= kMaxComposedMarks; ++marks) {
        UChar32 c = 0;
        U16_PREV(text.data(), 0, i, c);
        if (!isMark(c)) return static_cast<std::size_t>(i);
    }
    return i == 0 ? 0 : std::u16string_view::npos;
}

std::size_t GbkWriter::composeClusters(std::u16string_view text, bool more) {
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

int32_t GbkWriter::skipMarks(const char16_t* units, int32_t i, int32_t length) {
    while (i < length) {
        int32_t next = i;
        UChar32 c = 0;
        U16_NEXT(units, next, length, c);
        if (!isMark(c)) break;
        i = next;
    }
    return i;
}

void GbkWriter::appendCluster(std::u16string_view cluster, bool composes) {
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

void GbkWriter::write(std::u16string_view units, bool flush) {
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

void GbkWriter::keep(std::u16string_view text, std::size_t done) {
    if (text.data() == pending_.data()) {
        pending_.erase(0, done);
    } else {
        pending_.assign(text.substr(done));
    }
}

}  // namespace varnel
