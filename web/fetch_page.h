// One HTTP exchange on libcurl, returning the body as code-page-936 text.
#pragma once

#include "text/text.h"

namespace varnel::web {

inline constexpr const char* kDefaultUserAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; ZORIX; .NET CLR 2.0.50727; .NET CLR "
    "3.0.04506.648; .NET CLR 3.5.21022)";

// Optional arguments: a null pointer means "not supplied". Pointers to
// non-const texts are the caller's variables, read and written in place.
// Returns the body ("" when no exchange could be made), converted from UTF-8
// when the body or the headers say "utf-8".
Text fetchPage(const Text& url, int method = 0, const Text* postText = nullptr,
               Text* cookieText = nullptr, Text* returnedCookies = nullptr,
               Text* extraHeaders = nullptr, Text* location = nullptr, bool noRedirect = false,
               Bytes* postBytes = nullptr, const Text* proxy = nullptr, Text* rawHeaders = nullptr);

// The last step of fetchPage on its own: the body (up to its first zero byte)
// as Text, converted from UTF-8 when "utf-8" starts within its first 499 bytes
// or appears anywhere in rawHeaders (any case).
Text decodeBody(const Bytes& body, const Text& rawHeaders);
// The same, reusing the body's storage.
Text decodeBody(Bytes&& body, const Text& rawHeaders);

}  // namespace varnel::web
