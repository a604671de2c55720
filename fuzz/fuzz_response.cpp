// Scanning a raw response: the header lines as the client hands them over,
// the blank line, then the body (any bytes).
#include <optional>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "text/codepage.h"
#include "web/address.h"
#include "web/body_framing.h"
#include "web/body_text.h"
#include "web/fetch_page.h"
#include "web/response_head.h"

using namespace varnel;

namespace {

// The raw text without its Location lines.
Text withoutLocationLines(const Text& raw) {
    Text out;
    for (const Text& line : split(raw, "\r\n"))
        if (!startsWithIgnoringCase(line, "location:")) out += line + "\r\n";
    return out;
}

// Where a 301 answer leads: only its Location line decides, never from https
// to http, and always to an address that reads as one.
void checkRepetition(const Text& raw) {
    for (const char* page :
         {"http://a.example/p/q.html?x=1", "https://a.example:8443/p/", "http://[::1]:8936/p/"}) {
        const web::Address current = *web::readAddress(page);
        const std::optional<Text> next = web::repeatAddress(current, raw);
        if (next) {
            FUZZ_CHECK(web::readAddress(*next).has_value());
            if (current.secure) FUZZ_CHECK(startsWithIgnoringCase(*next, "https://"));
        }
        FUZZ_CHECK(!web::repeatAddress(current, withoutLocationLines(raw)));
        // Other lines holding addresses change nothing.
        const Text withLinks = raw +
                               "\r\nLink: <http://b.example/>\r\nSet-Cookie: u=http://b/\r\n"
                               "Content-Location: http://b.example/c\r\n";
        FUZZ_CHECK(web::repeatAddress(current, withLinks) == next);
    }
}

// A byte order mark: UTF-8's or UTF-16's, in either order.
bool opensWithMark(std::string_view body) {
    return body.starts_with("\xEF\xBB\xBF") || body.starts_with("\xFE\xFF") ||
           body.starts_with("\xFF\xFE");
}

// A declared character set wins over any "utf-8" elsewhere: as the last
// Content-Type line, or as a <meta> tag opening a page whose headers name none,
// whichever of its labels names it. A byte order mark wins over both.
void checkDeclarations(const Text& raw, const Bytes& body) {
    const Text plain = bytesToText(body);
    const Text marked = "\xEF\xBB\xBF" + plain;
    FUZZ_CHECK(web::decodeBody(marked, raw + "\r\nContent-Type: text/html; charset=gbk\r\n") ==
               bytesToText(utf8ToGbk(plain)));
    if (opensWithMark(body)) return;
    for (const char* label : {"GBK", "x-gbk", "gb2312"}) {
        const Text gbkHeader = raw + "\r\nContent-Type: text/html; charset=" + label + "\r\n";
        FUZZ_CHECK(web::decodeBody(body, gbkHeader) == plain);
    }
    for (const char* label : {"UTF-8", "utf8"}) {
        const Text utf8Header = raw + "\r\nContent-Type: text/html; charset=" + label + "\r\n";
        FUZZ_CHECK(web::decodeBody(body, utf8Header) == bytesToText(utf8ToGbk(plain)));
    }

    const Text noCharset = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    const Bytes gbkPage = "<meta charset=\"gb2312\">" + body;
    FUZZ_CHECK(web::decodeBody(gbkPage, noCharset) == bytesToText(gbkPage));
    const Bytes utf8Page = "<meta charset=utf-8>" + body;
    FUZZ_CHECK(web::decodeBody(utf8Page, noCharset) ==
               bytesToText(utf8ToGbk(bytesToText(utf8Page))));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::asBytes(data, size);
    const std::size_t blank = input.find("\r\n\r\n");
    const std::string_view head =
        input.substr(0, blank == std::string_view::npos ? input.size() : blank + 2);
    const Bytes body(blank == std::string_view::npos ? std::string_view()
                                                     : input.substr(blank + 4));

    // Line by line, as the client delivers them, endings included.
    web::RawHeaderBlock collected;
    web::BodyFraming framing;
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t eol = input.find('\n', at);
        const std::size_t end = eol == std::string_view::npos ? input.size() : eol + 1;
        collected.addLine(input.substr(at, end - at));
        // A block the framing judges is one the raw block completes.
        if (framing.addLine(input.substr(at, end - at))) FUZZ_CHECK(!collected.block().empty());
        at = end;
    }
    // An unread body is never held to its codings.
    FUZZ_CHECK(framing.verdict(false) != web::BodyVerdict::kBadCoding);
    if (framing.verdict(false) == web::BodyVerdict::kMalformed)
        FUZZ_CHECK(framing.verdict(true) == web::BodyVerdict::kMalformed);
    const Bytes& block = collected.block();
    FUZZ_CHECK(block.empty() || (block.starts_with("HTTP/") && block.ends_with("\r\n")));
    FUZZ_CHECK(collected.status() >= 0 && collected.status() <= 999);
    // An interim block is never the answer.
    FUZZ_CHECK(collected.status() < 100 || collected.status() > 199);
    // The Content-Type line is kept whole, whatever the block's bound.
    const Bytes& contentType = collected.contentType();
    FUZZ_CHECK(contentType.empty() ||
               (!block.empty() && startsWithIgnoringCase(contentType, "content-type:") &&
                contentType.ends_with("\r\n")));
    {
        const Text raw = web::rawHeadersText(block);
        // Where the whole block fits, its own line and the block read alike.
        if (raw == block)
            FUZZ_CHECK(web::bodyIsUtf8(body, raw, contentType) == web::bodyIsUtf8(body, raw, raw));
    }

    for (const Bytes& headers : {Bytes(head), block}) {
        const Text raw = web::rawHeadersText(headers);
        FUZZ_CHECK(!fuzz::hasZero(raw));
        FUZZ_CHECK(raw.size() < static_cast<std::size_t>(web::kRawHeaderBufferSize) ||
                   raw == Text(static_cast<std::size_t>(web::kRawHeaderBufferSize), ' '));

        Text location = "unchanged";
        Text cookies = "old";
        web::scanHeaderLines(raw, location, cookies);
        FUZZ_CHECK(!fuzz::hasZero(location) && !fuzz::hasZero(cookies));
        FUZZ_CHECK(location == "unchanged" || fuzz::isTrimmed(location));
        web::isMoved301(raw);

        const bool utf8 = web::bodyIsUtf8(body, raw, raw);
        const std::optional<Text> decoded = web::decodeBody(body, raw);
        FUZZ_CHECK(decoded.has_value());
        const Text text = decoded.value_or(Text());
        FUZZ_CHECK(!fuzz::hasZero(text));
        // A body that is not converted comes back as it is, up to a zero byte.
        if (!utf8 && !opensWithMark(body)) FUZZ_CHECK(text == bytesToText(body));

        checkRepetition(raw);
        checkDeclarations(raw, body);
    }
    return 0;
}
