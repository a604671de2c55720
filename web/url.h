// Address and header-text helpers of the page request.
#pragma once

#include "text/text.h"

namespace varnel::web {

// Text between the first startMarker (searched from startPos) and the first
// endMarker after it; "" when either is missing. "#引号" in a marker stands for '"'.
Text textBetween(const Text& text, const Text& startMarker, const Text& endMarker, int startPos = 0,
                 bool caseSensitive = false);
// What follows the first ':' of the line, trimmed.
Text headerValue(const Text& line);

// Views of one address as cutAddress() cuts it. The address read is the url
// from its start when it opens with "https://", else from its first "http://"
// wherever that stands ("a.example/?u=http://b.example/" reads as
// "http://b.example/"), else the url as it is. Nothing is checked: an address
// readAddress() refuses still has pieces ("http://a.example?x=1" has the host
// "a.example?x=1").

// The authority, lower case, without its port (from the first ":") unless
// keepPort. registrableOnly keeps its last two labels, a port staying on the
// last. An IPv6 host ("[::1]") is cut at its first ":" too: only readAddress
// reads one whole.
Text urlHost(const Text& url, bool registrableOnly = false, bool keepPort = false);
// The number after the last ":" of the authority (0 when it is none);
// without one, 443 when the url opens with "https" (any case), else 80.
int urlPort(const Text& url);
// The target: path, query and fragment as written; "/" when there is none.
Text urlPath(const Text& url);

}  // namespace varnel::web
