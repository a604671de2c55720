// The text work of fetchPage, apart from the network: building the request
// text and scanning the raw response. Pure functions, so tests and fuzz
// targets can drive them without a server.
#pragma once

#include <optional>
#include <string_view>

#include "text/text.h"
#include "web/address.h"

namespace varnel::web {

// Room for the raw header block, terminating zero included: a larger block
// is not kept (it reads as blanks).
inline constexpr int kRawHeaderBufferSize = 5000;
// The body counts as UTF-8 when "utf-8" starts within this many bytes.
inline constexpr int kUtf8Window = 499;

// The agent: the User-Agent value of extraHeaders (searched ignoring case),
// else the default agent.
Text agentFor(const Text& extraHeaders);

// Adds the default Referer, Accept, Accept-Language and Content-Type lines
// that are missing (case-sensitive search anywhere), then the Cookie line.
// CR and LF inside the address or the cookie text never split a line: the
// address carries them percent-encoded, the cookie text as blanks.
void completeExtraHeaders(Text& extraHeaders, const Text& url, const Text& cookieText);

// Header lines for the wire: extraHeaders split at CRLF, empty lines dropped,
// and any lone CR or LF turned into a blank so no line can smuggle in another.
TextArray requestHeaderLines(const Text& extraHeaders);

// libcurl's rule for one entry of its header list: it goes on the wire as it
// is, followed by CRLF, when it holds a colon after its first byte with
// something other than blanks after that colon. Any other entry libcurl
// rewrites or drops: "Name;" goes out as "Name:", "Name:" only leaves out
// libcurl's own line of that name, a line without a colon is dropped.
bool curlSendsAsIs(std::string_view entry);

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

// The request target as it goes on the request line: bytes a request line
// cannot carry (controls, blank, DEL) percent-encoded, everything else as is.
Text safeRequestTarget(std::string_view target);

// Collects the header block of the response that ends an exchange from the
// lines the client hands over one by one (line endings included). An interim
// 1xx block is no answer: it never becomes the block, so an exchange that
// ends after one has none. Trailers are ignored. A block too long for the raw
// header buffer is kept only up to its size; its last Content-Type line is
// kept whole either way, so the body's charset is still read.
class RawHeaderBlock {
public:
    void addLine(std::string_view line);
    void clear();
    // Status line and header lines, each ending in CRLF; empty until a
    // final block has been received up to its blank line.
    const Bytes& block() const { return complete_; }
    // Status code of the completed block, 0 when there is none.
    int status() const;
    // The last Content-Type line of the completed block with its CRLF; "" when none.
    const Bytes& contentType() const { return contentType_; }

private:
    Bytes building_;
    Bytes complete_;
    Bytes buildingType_;
    Bytes contentType_;
    bool inBlock_ = false;
};

// What the 5000-byte buffer receives: the block when it fits with its
// terminating zero (cut at a zero byte), otherwise 5000 blanks. An empty
// block (no answer) also gives 5000 blanks.
Text rawHeadersText(const Bytes& block);

// Location and Set-Cookie scanning of the raw header text: location takes the
// value of the last line holding "Location:"; returnedCookies the name=value
// pieces joined by "; ".
void scanHeaderLines(const Text& rawHeaders, Text& location, Text& returnedCookies);

// The repetition test: the text between "HTTP/1.1 " and " Moved" is "301".
bool isMoved301(const Text& rawHeaders);

// The value of the last header line named Location (any case), trimmed;
// nothing when there is none. Content-Location and the rest of the block do
// not count.
std::optional<Text> locationLine(const Text& rawHeaders);

// Where the repetition after a 301 answer to `current` goes: that answer's
// Location line, resolved against the current address as browsers resolve it
// (resolveLocation), without its fragment, except that a Location of scheme
// and host alone, with or without a final "/", keeps the current target (the
// site has moved host). Nothing when there is no usable Location, or when it
// would lead from https to http: then the 301 answer is the result.
std::optional<Text> repeatAddress(const Address& current, const Text& rawHeaders);

// The body's character set when the response declares one: the charset of
// the last Content-Type line among `headerLines`, else that of the first
// <meta> tag in the body's first kMetaWindow bytes that names one; lower
// case, "" when neither.
inline constexpr std::size_t kMetaWindow = 1024;
Text declaredCharset(std::string_view body, const Text& headerLines);

// How a charset label reads, by the Encoding Standard's table of labels
// (ASCII case and surrounding blanks aside): UTF-8 ("utf-8", "utf8",
// "unicode-1-1-utf-8", ...), the GBK family ("gbk", "gb2312", "x-gbk",
// "chinese", "iso-ir-58", ..., and "gb18030"), or another.
enum class CharsetFamily { kOther, kUtf8, kGbk };
CharsetFamily charsetFamily(std::string_view label);

// Whether the body is converted from UTF-8 (see decodeBody): a UTF-8 byte
// order mark says so whatever else does, a UTF-16 one says not. The declared
// charset is read from `contentTypeLines` (the response's own Content-Type
// line, read whole even when the raw block did not fit), the "utf-8" test
// from rawHeaders.
bool bodyIsUtf8(std::string_view body, const Text& rawHeaders, const Text& contentTypeLines);
// The same with both read from rawHeaders.
bool bodyIsUtf8(std::string_view body, const Text& rawHeaders);

// The last step of the page request: the body up to `firstZero` (its first
// zero byte) as Text, converted as decodeBody says. A zero byte stays a zero
// byte through the conversion, so only the bytes before it are converted.
// Nothing when the conversion fails.
std::optional<Text> bodyText(Bytes&& body, std::size_t firstZero, const Text& rawHeaders,
                             const Text& contentTypeLines);

}  // namespace varnel::web
