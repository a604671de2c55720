// Text primitives. A Text is code-page-936 bytes; positions are 1-based and
// -1 means "not found", the terms every rule about texts here is stated in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

using Text = std::string;   // code page 936, no zero bytes
using Bytes = std::string;  // any bytes, zero bytes allowed
using TextArray = std::vector<Text>;

// 1-based position of `sub` at or after `start` (below 1 counts as 1), or -1.
// ignoreCase folds ASCII letters only.
int find(std::string_view text, std::string_view sub, int start = 1, bool ignoreCase = false);
int findLast(std::string_view text, std::string_view sub);
int findBytes(std::string_view bytes, std::string_view sub);

Text left(std::string_view text, int n);
Text right(std::string_view text, int n);
Text mid(std::string_view text, int start, int n);

bool isBlank(char c);
Text trim(std::string_view text);
Text removeSpaces(std::string_view text);
// Pieces between separators, in order; an empty text gives no pieces.
TextArray split(std::string_view text, std::string_view separator);
Text replaceAll(std::string_view text, std::string_view from, std::string_view to);
Text toLower(std::string_view text);
// Whether `text` starts with `prefix`, folding ASCII letters only.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
// The line without the CRLF, LF or CR that ends it.
std::string_view withoutLineEnd(std::string_view line);
Text toText(std::int32_t n);
std::int32_t toInt(std::string_view text);
// The bytes up to the first zero byte.
Text bytesToText(std::string_view bytes);

}  // namespace varnel
