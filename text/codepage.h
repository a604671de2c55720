// Code-page conversion on ICU. Code page 936 is ICU's "windows-936-2000"
// table: GBK with the euro sign at 0x80, the code page the site's pages are in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text.h"

namespace varnel {

// The code pages a text can be in, by their numbers.
enum class CodePage {
    kAnsi = 0,  // code page 0: toNarrow()'s default, which the keyword routines take as 936
    kGbk = 936,
    kUtf8 = 65001,
};

// Multibyte text in `codePage` to UTF-16. Invalid UTF-8 becomes U+FFFD.
std::u16string toUtf16(std::string_view bytes, CodePage codePage);
// UTF-16 to multibyte text in `codePage`. A character that code page 936
// lacks takes the code the code page's best-fit table gives it where it
// gives one ("²" becomes "2", a soft hyphen "-", U+FFEE a tab), and becomes
// "?" only where it gives none; a character followed by an accent
// (U+0300..U+036F) or a kana voicing mark is first composed with the marks
// that follow it, so an accented letter or a voiced kana written as two
// characters still finds its code. Every other character is left as it is.
Bytes fromUtf16(std::u16string_view units, CodePage codePage);

// UTF-16 code units as bytes, 2 a unit, little-endian.
Bytes utf16LeBytes(std::u16string_view units);
// Bytes as UTF-16 code units, 2 bytes a unit in the given byte order; an odd
// last byte is left out.
std::u16string utf16Units(std::string_view bytes, bool bigEndian);

// UTF-8 bytes to UTF-16LE code units, 2 bytes each, no terminating unit.
Bytes utf8ToUtf16(std::string_view utf8);
// UTF-8 bytes to code page 936 bytes, composed as fromUtf16() composes. Marks
// after the 30th that follow one character are left as they are: no written
// text has more, and composing a longer run takes time growing with its square.
// "" when the conversion itself fails (no converter, no memory).
Bytes utf8ToGbk(std::string_view utf8);
// The same, telling a conversion that failed (nothing) from an empty text.
std::optional<Bytes> tryUtf8ToGbk(std::string_view utf8);
// UTF-16 bytes without a byte order mark, little- or big-endian, to code page
// 936 bytes, composed as fromUtf16() composes. As the Encoding Standard
// decodes UTF-16, an unpaired surrogate and an odd last byte stand for U+FFFD
// (which becomes "?"). Nothing when the conversion itself fails.
std::optional<Bytes> tryUtf16ToGbk(std::string_view bytes, bool bigEndian);
// Code page 936 text to UTF-8, for the widgets and the command line.
std::string gbkToUtf8(std::string_view gbk);

}  // namespace varnel
