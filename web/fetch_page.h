// One HTTP exchange on libcurl, returning the body as code-page-936 text.
#pragma once

#include <functional>
#include <optional>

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
                      // shorter than its Content-Length, broken chunking, no answer at all)
    kHttpError,       // a response came whole with a status of 400 or more
    kBodyCut,         // the body reached the size bound and was cut there
    kCancelled,       // the caller's wait callback asked to stop
    kBadRedirect,     // a redirect to be followed led nowhere: its bound reached, no usable
                      // Location, a scheme other than http or https, or from https to http
    kBadCertificate,  // the site's certificate failed the check: expired, for another host,
                      // or not from a trusted authority; no request went out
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
    // Called again and again, at least every 10 ms or so, while the request
    // waits on the network (resolving, connecting, sending, between bytes);
    // false ends the request at once: the result is then "" with kCancelled,
    // and no 301 repetition follows. Empty: never called.
    // It is never called from inside itself. It may make a page request of
    // its own (with another FetchRequest): that one runs to its end first, on
    // a connection of its own, while this one's clock keeps running and this
    // callback is not called.
    std::function<bool()> onWait{};
};

// What the exchange hands back.
struct FetchResult {
    // The body up to its first zero byte, converted from UTF-8 when it or the
    // headers say so (see decodeBody); "" when no exchange could be made or it
    // was cancelled.
    Text body{};
    // The name=value pieces of the Set-Cookie lines, joined by "; " (after a
    // merge with a supplied cookieText, without blanks).
    Text returnedCookies{};
    // Status line and header lines of the response that ended the exchange,
    // each followed by CRLF; 5000 blanks when none came or it did not fit.
    Text rawHeaders{};
    // Why the exchange that ended the call ended (after redirects and 301
    // repetitions, the last one).
    Outcome outcome = Outcome::kOk;
    // Status code of the response that ended the exchange; 0 when none came.
    int status = 0;
};

// Its in/out fields are rewritten in the caller's request.
FetchResult fetchPage(FetchRequest& request);
// The same for a request nobody reads afterwards. With the address alone,
// name the type (fetchPage(FetchRequest{.url = a})): GCC also tries the
// braces on the Text of the overload below.
FetchResult fetchPage(FetchRequest&& request);
// The plain GET of the list loaders: the body only.
Text fetchPage(const Text& url);

// The last step of fetchPage on its own: the body (up to its first zero byte)
// as Text, converted from UTF-8 when the response declares UTF-8 (the
// Content-Type charset, else a <meta> charset in the first 1024 bytes). A
// declared GBK, GB2312 or GB18030 keeps the bytes. Otherwise the body is
// converted when "utf-8" starts within its first 499 bytes or appears
// anywhere in rawHeaders (any case).
Text decodeBody(const Bytes& body, const Text& rawHeaders);
// The same, reusing the body's storage.
Text decodeBody(Bytes&& body, const Text& rawHeaders);

}  // namespace varnel::web
