// Address and header-text helpers used by the page request.
#pragma once

#include "text/text.h"

namespace varnel::web {

// Text between the first startMarker (searched from startPos) and the first
// endMarker after it; "" when either is missing. "#引号" in a marker stands for '"'.
Text textBetween(const Text& text, const Text& startMarker, const Text& endMarker, int startPos = 0,
                 bool caseSensitive = false);
// What follows the first ':' of the line, trimmed.
Text headerValue(const Text& line);
Text urlHost(const Text& url, bool registrableOnly = false, bool keepPort = false);
int urlPort(const Text& url);
Text urlPath(const Text& url);

}  // namespace varnel::web
