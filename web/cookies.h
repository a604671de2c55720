// Merging a caller-kept cookie text with the cookies of the latest response.
#pragma once

#include "text/text.h"

namespace varnel::web {

Text mergeCookies(Text& cookieText, Text& newCookies);
Text cookieName(const Text& piece);
bool hasCookieName(const TextArray& list, const Text& name);
Text dedupePieces(const Text& text, const Text& separator);
int indexOfText(const TextArray& list, const Text& text);

}  // namespace varnel::web
