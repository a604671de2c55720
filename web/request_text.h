// The request as it goes on the wire, built from the caller's texts: the
// agent, the header lines, libcurl's header list and the request target. Pure,
// so tests and fuzz targets can drive it without a server.
#pragma once

#include <string_view>

#include "text/text.h"

namespace varnel::web {

// The agent: the User-Agent value of extraHeaders (searched ignoring case),
// else the default agent.
Text agentFor(const Text& extraHeaders);

// Adds the default Referer, Accept, Accept-Language and Content-Type lines
// that are missing (case-sensitive search anywhere), then the Cookie line.
// CR and LF inside the address or the cookie text never split a line: the
// address carries them percent-encoded, the cookie text as blanks. The
// Referer line is ASCII, as the request line: the address's bytes from 0x80
// go percent-encoded too.
void completeExtraHeaders(Text& extraHeaders, const Text& url, const Text& cookieText);

// Header lines for the wire: extraHeaders split at CRLF, empty lines dropped,
// and any lone CR or LF turned into a blank so no line can smuggle in another.
TextArray requestHeaderLines(const Text& extraHeaders);

// The header lines as libcurl header-list entries that put every line on the
// wire byte for byte, in order after the agent line. The agent line comes
// first: the first line named User-Agent, else "User-Agent: " + agent
// ("User-Agent:" for an empty agent). Each other line that libcurl sends as
// it is gets an entry of its own, so libcurl sees its name and leaves out its
// own line of that name; a line it would rewrite or drop, and every Host line
// (whose spelling libcurl would redo), goes on the end of the entry before it
// after a CRLF, where libcurl's rule does not look. An empty agent line with
// no line after it is left to libcurl's rule: no User-Agent line at all.
TextArray headerEntries(const Text& agent, const TextArray& lines);
// A header value (the agent) with CR and LF turned into blanks.
Text singleLine(std::string_view value);

// The request target as it goes on the request line, in ASCII: bytes a
// request line cannot carry (controls, blank, DEL) and bytes from 0x80 (the
// UTF-8 of a keyword) percent-encoded in upper case, everything else (an
// escape already there included) as is.
Text safeRequestTarget(std::string_view target);

}  // namespace varnel::web
