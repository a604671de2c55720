// What the body's text is in, and the body as code-page-936 text: byte order
// marks, declared charsets and the "utf-8" test. Pure, so tests and fuzz
// targets can drive it without a server.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "text/text.h"

namespace varnel::web {

// The body counts as UTF-8 when "utf-8" starts within this many bytes.
inline constexpr int kUtf8Window = 499;

// The body's character set when the response declares one: the charset of
// the last Content-Type line among `headerLines`, else that of the first
// <meta> tag in the body's first kMetaWindow bytes that names one (a UTF-16
// one read as "utf-8": a page whose <meta> could be read is no UTF-16); lower
// case, "" when neither.
inline constexpr std::size_t kMetaWindow = 1024;
Text declaredCharset(std::string_view body, const Text& headerLines);

// How a charset label reads, by the Encoding Standard's table of labels
// (ASCII case and surrounding blanks aside): UTF-8 ("utf-8", "utf8",
// "unicode-1-1-utf-8", ...), the GBK family ("gbk", "gb2312", "x-gbk",
// "chinese", "iso-ir-58", ..., and "gb18030"), UTF-16 little-endian ("utf-16",
// "utf-16le", "unicode", "ucs-2", ...) or big-endian ("utf-16be",
// "unicodefffe"), or another.
enum class CharsetFamily { kOther, kUtf8, kGbk, kUtf16Le, kUtf16Be };
CharsetFamily charsetFamily(std::string_view label);

// Whether the body is converted from UTF-8 (see decodeBody): a UTF-8 byte
// order mark says so whatever else does, a UTF-16 one says not. The declared
// charset is read from `contentTypeLines` (the response's own Content-Type
// line, read whole even when the raw block did not fit), the "utf-8" test
// from rawHeaders.
bool bodyIsUtf8(std::string_view body, const Text& rawHeaders, const Text& contentTypeLines);

// The last step of the page request: the body up to `firstZero` (its first
// zero byte) as Text, converted as decodeBody says. A zero byte stays a zero
// byte through the conversion, so only the bytes before it are converted. A
// UTF-16 body (by its mark, or by its label without one) is converted by
// units instead, up to its first zero unit. Nothing when the conversion fails.
std::optional<Text> bodyText(Bytes&& body, std::size_t firstZero, const Text& rawHeaders,
                             const Text& contentTypeLines);

}  // namespace varnel::web
