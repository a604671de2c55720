// Code-page conversion on ICU. Code page 936 is ICU's "windows-936-2000"
// table, so the bytes match what the Windows converters produced.
#pragma once

#include <string>
#include <string_view>

#include "text.h"

namespace varnel {

inline constexpr int kCodePageAnsi = 0;  // the system's own code page: 936 here
inline constexpr int kCodePageGbk = 936;
inline constexpr int kCodePageUtf8 = 65001;

// Multibyte text in `codePage` to UTF-16. Invalid UTF-8 becomes U+FFFD.
std::u16string toUtf16(std::string_view bytes, int codePage);
// UTF-16 to multibyte text in `codePage`. A character that code page 936
// lacks becomes "?" (after composing base + combining mark pairs, as
// WC_COMPOSITECHECK did).
Bytes fromUtf16(std::u16string_view units, int codePage);

// UTF-8 bytes to UTF-16LE code units, 2 bytes each, no terminating unit.
Bytes utf8ToUtf16(std::string_view utf8);
// UTF-8 bytes to code page 936 bytes.
Bytes utf8ToGbk(std::string_view utf8);
// Code page 936 text to UTF-8, for the widgets and the command line.
std::string gbkToUtf8(std::string_view gbk);

}  // namespace varnel
