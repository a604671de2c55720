// Code page 936 bytes from UTF-16, composing a character with the marks that
// follow it where that gives it a code of its own. Used only inside text/.
#pragma once

#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <string>
#include <string_view>

#include "text/text.h"

namespace varnel {

// Whether UTF-8 bytes may hold a mark that composes for code page 936: those
// all start with 0xCC, 0xCD or 0xE3. Half the bytes of a look at the units,
// and kept branch-free for the vectorizer.
bool mayHoldComposingMark(std::string_view utf8);

// Code page 936 bytes from UTF-16 handed over in pieces. Each character is
// composed with the marks that follow it (normalised to NFC) when one of those
// marks composes for code page 936: "e" + U+0301 is "é", "か" + U+3099 is "が".
// Nothing else changes: a character that no such mark follows stays as it is,
// even one that normalising the whole text would rewrite (U+FA0C). A
// character cut from its marks at the end of a piece waits for the next one.
class GbkWriter {
public:
    GbkWriter(UConverter* converter, Bytes& out);

    // noMarks: the caller knows that `units` hold no mark that composes.
    void add(std::u16string_view units, bool last, bool noMarks = false);

    bool failed() const { return failed_; }

private:
    // Whether `units` may belong to the character before them: they start
    // with a mark, or with the second half of a character cut in two.
    static bool mayContinue(std::u16string_view units);

    // Writes the clusters of `text`, keeping back for the next piece one that
    // more text may yet add marks to.
    void process(std::u16string_view text, bool more, bool flush, bool noMarks);

    // Where the last character of `text` begins, counting the marks after it
    // with it; npos when more marks than are ever composed stand at the end.
    static std::size_t lastClusterStart(std::u16string_view text);

    // Composes the clusters of `text` into composed_; returns the units used.
    // With more to come, a cluster that reaches the end of `text` and may take
    // more marks waits.
    std::size_t composeClusters(std::u16string_view text, bool more);

    // Past the marks from `i` on.
    static int32_t skipMarks(const char16_t* units, int32_t i, int32_t length);

    void appendCluster(std::u16string_view cluster, bool composes);

    void write(std::u16string_view units, bool flush);

    // What `text` holds after its first `done` units waits for the next piece.
    void keep(std::u16string_view text, std::size_t done);

    UConverter* converter_;
    Bytes& out_;
    const icu::Normalizer2* nfc_ = nullptr;
    std::u16string pending_;   // the end of the last piece: one character and its marks
    std::u16string composed_;  // the clusters of a piece, composed
    icu::UnicodeString normalized_;
    bool passMarks_ = false;  // within marks past those composed, which stay as they are
    bool failed_ = false;
};

}  // namespace varnel
