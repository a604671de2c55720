// One HTTP exchange on libcurl, returning the body as code-page-936 text:
// what a request asks and what it brings back. PageClient (page_client.h)
// makes requests without waiting; fetchPage() here waits for the answer.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "text/text.h"

namespace varnel::web {

inline constexpr const char* kDefaultUserAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; ZORIX; .NET CLR 2.0.50727; .NET CLR "
    "3.0.04506.648; .NET CLR 3.5.21022)";

// The site's method numbers are 0, 1 and any other: only kPost sends "POST",
// and every method but kGet carries a body.
enum class Method { kGet, kPost, kGetWithBody };

// Why an exchange ended. The text result says nothing of it (a failed
// request gives "" as a page without rows may); this does.
enum class Outcome {
    kOk,              // a response came whole, with a status below 400
    kCannotConnect,   // the host could not be resolved or connected to, or the address names
                      // nothing that can be connected to
    kTimedOut,        // the site stopped answering: the total bound, or under 1 KB in 30 s
    kConnectionLost,  // the connection broke before the response was whole (reset, a body
                      // shorter than its Content-Length, broken chunking, no answer at all),
                      // or a compressed body's stream stopped before its end
    kHttpError,       // a response came whole with a status of 400 or more
    kBodyCut,         // the body reached the size bound and was cut there
    kBadRedirect,     // a redirect to be followed led nowhere: its bound reached, no usable
                      // Location, a scheme other than http or https, or from https to http
    kBadCertificate,  // the site's certificate failed the check: expired, for another host,
                      // or not from a trusted authority; no request went out
    kMalformed,       // the answer broke HTTP's rules, so where it ends cannot be told:
                      // Content-Length values that differ or are no number, Content-Length
                      // beside Transfer-Encoding, a header line that is none, a framing line
                      // folded or with blanks before its colon, a head (header block,
                      // interim blocks and trailers) past maxHeadBytes or libcurl's own
                      // bounds; no body is kept and the connection is closed
    kBadCoding,       // the body comes in a coding that is not read (content codings: gzip
                      // and deflate, at most four; not br, zstd, compress or an unknown one;
                      // transfer codings: chunked alone), or its compressed data is broken;
                      // no body is kept
    kUnreadableText,  // the body's text could not be converted to code page 936
};

// The bounds of one page request. The defaults suit the program; tests
// shorten them to stay quick.
struct FetchLimits {
    // A transfer whose last slowWindow moved fewer than slowBytes (of the
    // request and the answer, the answer counted as it comes in on the
    // connection, header lines and chunk framing included) ends, keeping
    // what it read: a silent server and one that trickles a byte now and
    // then alike. It holds from the
    // start, so a connection or TLS handshake that takes longer ends too (as
    // an unreachable host, since no request went out).
    std::chrono::milliseconds slowWindow{30'000};
    std::size_t slowBytes = 1024;
    // No page request lasts longer than this in all: connecting, redirects,
    // 301 repetitions and body. What was read stays.
    std::chrono::milliseconds totalTimeout{120'000};
    // Reading stops at this many body bytes, undone from any compression; no
    // list page comes near it.
    std::size_t maxBodyBytes = std::size_t{512} << 10;
    // The header block of one hop, its interim blocks and its trailers count
    // against this many bytes together; past it the answer is kMalformed. It
    // stays below libcurl's own bounds (100 KiB a line, 300 KiB in all).
    std::size_t maxHeadBytes = std::size_t{256} << 10;
    // Repetitions after a "301 Moved" answer; at the bound that answer's body is returned.
    int maxRepeats = 16;
    // Redirects followed within one exchange.
    int maxRedirects = 20;
};

// One request, filled with designated initialisers. Fields marked in/out are
// rewritten in the caller's request.
struct FetchRequest {
    Text url{};  // absolute address; required
    Method method = Method::kGet;
    // Body text, sent when postBytes is empty.
    Text postText{};
    // Supplied: the caller keeps its own cookies. They go out in a Cookie
    // line, the process-wide store is left alone, and afterwards the
    // response's cookies are merged into this text (in/out).
    std::optional<Text> cookieText{};
    // Supplied: header lines separated by CRLF, to which the default lines
    // that are missing are appended (in/out). Each line goes out as written,
    // except that CR or LF inside a line becomes a blank. A repetition after a
    // 301 answer goes on with them, so its Referer names the first address.
    // Absent: every exchange sends the default lines alone.
    std::optional<Text> extraHeaders{};
    // Receives the response's Location value, or the raw header block when
    // there is none (in/out).
    Text location{};
    // True: redirects are not followed within the exchange; a "301 Moved"
    // answer is then asked for again at its Location line (a Location of
    // scheme and host alone keeps the path), never from https to http.
    bool noRedirect = false;
    // Body of a request with one; filled from postText when empty (in/out).
    Bytes postBytes{};
    // Supplied: http goes through this proxy (host:port); "" means direct.
    std::optional<Text> proxy{};
    // The bounds this request keeps to.
    FetchLimits limits{};
    // A PEM file of certificate authorities that a secure site's certificate
    // is checked against in place of the system's bundle; "" keeps the
    // system's. The program keeps it empty; tests name the authority they made.
    std::string caFile{};
};

// Room for the raw header block, terminating zero included: a larger block
// is not kept (it reads as blanks).
inline constexpr int kRawHeaderBufferSize = 5000;

// What the exchange hands back.
struct FetchResult {
    // The body up to its first zero byte, converted from UTF-8 (or UTF-16)
    // when it or the headers say so (see decodeBody); "" when no exchange
    // could be made, when the body could not be read (kMalformed, kBadCoding)
    // or its text not converted (kUnreadableText).
    Text body{};
    // The name=value pieces of the Set-Cookie lines, joined by "; " (after a
    // merge with a supplied cookieText, without blanks).
    Text returnedCookies{};
    // Status line and header lines of the response that ended the exchange,
    // each followed by CRLF; kRawHeaderBufferSize blanks when none came or
    // it did not fit.
    Text rawHeaders{};
    // Why the exchange that ended the call ended (after redirects and 301
    // repetitions, the last one).
    Outcome outcome = Outcome::kOk;
    // Status code of the response that ended the exchange; 0 when none came.
    int status = 0;
};

// Makes the request and waits for its answer, on a loop of the thread's own
// that keeps the connections for the thread's next request. Its in/out fields
// are rewritten in the caller's request.
FetchResult fetchPage(FetchRequest& request);
// The same for a request nobody reads afterwards. With the address alone,
// name the type (fetchPage(FetchRequest{.url = a})): GCC also tries the
// braces on the Text of the overload below.
FetchResult fetchPage(FetchRequest&& request);
// The plain GET of the list loaders: the body only.
Text fetchPage(const Text& url);

// The last step of fetchPage on its own: the body (up to its first zero byte)
// as Text. A byte order mark decides first, whatever the headers say, and is
// dropped: UTF-8's makes the body UTF-8, UTF-16's (either byte order) UTF-16,
// converted whole up to its first zero unit. Without one the body is converted
// from UTF-8 when the response declares UTF-8 (the Content-Type charset, else
// a <meta> charset in the first 1024 bytes, where UTF-16 also means UTF-8),
// and from UTF-16 when the Content-Type declares it ("utf-16" little-endian,
// "utf-16be" big-endian), as a marked one. A declared GBK, GB2312 or GB18030
// keeps the bytes. Otherwise the body is converted when "utf-8" starts within
// its first 499 bytes or appears anywhere in rawHeaders (any case). Nothing
// when the conversion fails.
std::optional<Text> decodeBody(const Bytes& body, const Text& rawHeaders);
// The same, reusing the body's storage.
std::optional<Text> decodeBody(Bytes&& body, const Text& rawHeaders);

// Forgets every cookie of the process-wide store.
void clearCookieStore();

// Closes the connections that fetchPage() keeps open on this thread for its
// next requests. A test calls it before it stops a server that keeps
// connections alive, which would otherwise wait for them.
void closeKeptConnections();

}  // namespace varnel::web
