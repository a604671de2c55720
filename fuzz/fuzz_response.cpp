// Scanning a raw response: the header lines as the client hands them over,
// the blank line, then the body (any bytes), read as chunks and as compressed
// data too.
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "text/codepage.h"
#include "web/address.h"
#include "web/body_decoding.h"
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

// The body taken apart as chunks, at once and a byte at a time: the same
// data, the same trailer count, the same end. Where the bytes are chunks as
// RFC 9112 writes them, the data is what a plain reading gives.
void checkChunks(std::string_view body) {
    web::ChunkedBody whole;
    std::vector<std::string_view> pieces;
    whole.read(body, pieces);
    std::string data;
    for (const std::string_view piece : pieces) data.append(piece);
    web::ChunkedBody bytewise;
    std::string sameData;
    for (std::size_t at = 0; at < body.size(); ++at) {
        pieces.clear();
        bytewise.read(body.substr(at, 1), pieces);
        for (const std::string_view piece : pieces) sameData.append(piece);
    }
    FUZZ_CHECK(data == sameData);
    FUZZ_CHECK(whole.phase() == bytewise.phase());
    FUZZ_CHECK(whole.trailerBytes() == bytewise.trailerBytes());
    FUZZ_CHECK(data.size() + whole.trailerBytes() <= body.size());

    // A plain reading: size CRLF data CRLF ..., "0" CRLF, trailer lines, CRLF.
    std::string plain;
    std::size_t at = 0;
    while (true) {
        const std::size_t eol = body.find("\r\n", at);
        if (eol == std::string_view::npos || eol == at || eol - at > 8) return;
        std::size_t size = 0;
        for (const char c : body.substr(at, eol - at)) {
            const std::size_t digit = std::string_view("0123456789abcdef").find(c);
            const std::size_t upper = std::string_view("0123456789ABCDEF").find(c);
            if (digit == std::string_view::npos && upper == std::string_view::npos) return;
            size = size * 16 + std::min(digit, upper);
        }
        at = eol + 2;
        if (size == 0) break;
        if (body.size() - at < size + 2 || body.substr(at + size, 2) != "\r\n") return;
        plain.append(body.substr(at, size));
        at += size + 2;
    }
    const std::size_t trailersAt = at;
    while (true) {
        const std::size_t eol = body.find("\r\n", at);
        if (eol == std::string_view::npos) return;
        const std::string_view line = body.substr(at, eol - at);
        if (line.find_first_of("\r\n") != std::string_view::npos) return;
        at = eol + 2;
        if (line.empty()) break;
    }
    FUZZ_CHECK(whole.phase() == web::ChunkedBody::Phase::kDone);
    FUZZ_CHECK(data == plain);
    FUZZ_CHECK(whole.trailerBytes() == at - trailersAt);
}

// What a decoder gives for the bytes fed in pieces of `piece`, up to kMost
// bytes; none when they do not decompress.
constexpr std::size_t kMost = std::size_t{1} << 20;
std::optional<std::string> undo(web::ContentCoding coding, std::string_view bytes,
                                std::size_t piece, bool* ended = nullptr) {
    web::ContentDecoder decoder({coding});
    std::string out;
    const auto sink = [&out](std::string_view undone) {
        out.append(undone);
        return out.size() < kMost;
    };
    for (std::size_t at = 0; at < bytes.size() && out.size() < kMost; at += piece)
        if (!decoder.feed(bytes.substr(at, piece), sink)) return std::nullopt;
    if (ended != nullptr) *ended = decoder.ended();
    return out;
}

// The body as compressed data: the same however it is split. And the body
// compressed here comes back whole, cut short comes back unended, and with
// bytes after it comes back the same.
void checkInflate(std::string_view body) {
    for (const web::ContentCoding coding :
         {web::ContentCoding::kGzip, web::ContentCoding::kDeflate}) {
        bool ended = false;
        bool endedBytewise = false;
        const std::optional<std::string> whole = undo(coding, body, body.size() + 1, &ended);
        const std::optional<std::string> bytewise = undo(coding, body, 1, &endedBytewise);
        // Past the cap each stops where its last piece took it.
        if ((whole && whole->size() >= kMost) || (bytewise && bytewise->size() >= kMost)) continue;
        FUZZ_CHECK(whole.has_value() == bytewise.has_value());
        if (whole) {
            FUZZ_CHECK(*whole == *bytewise);
            FUZZ_CHECK(ended == endedBytewise);
        }
    }
    // zlib's wrapping for deflate, gzip's (windowBits 31) for gzip.
    for (const auto& [coding, windowBits] :
         {std::pair{web::ContentCoding::kDeflate, MAX_WBITS},
          std::pair{web::ContentCoding::kDeflate, -MAX_WBITS},
          std::pair{web::ContentCoding::kGzip, MAX_WBITS + 16}}) {
        z_stream stream{};
        if (deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
        std::string packed(deflateBound(&stream, body.size()), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
        stream.avail_in = static_cast<uInt>(body.size());
        stream.next_out = reinterpret_cast<Bytef*>(packed.data());
        stream.avail_out = static_cast<uInt>(packed.size());
        const int status = deflate(&stream, Z_FINISH);
        packed.resize(stream.total_out);
        deflateEnd(&stream);
        FUZZ_CHECK(status == Z_STREAM_END);
        bool ended = false;
        FUZZ_CHECK(undo(coding, packed, 7, &ended) == std::string(body));
        FUZZ_CHECK(ended);
        FUZZ_CHECK(undo(coding, packed + "tail", 5, &ended) == std::string(body));
        FUZZ_CHECK(ended);
        // Cut short by a byte: the page so far, but no end. (A bare stream
        // may end before its last byte: its final block needs no more.)
        if (windowBits > 0) {
            const std::optional<std::string> cut =
                undo(coding, std::string_view(packed).substr(0, packed.size() - 1), 3, &ended);
            FUZZ_CHECK(cut && std::string_view(body).starts_with(*cut) && !ended);
        }
    }
}

// A block's lines as the raw header block keeps them: folds joined to the
// line before, and, where nothing was folded, names without blanks before
// their colon (a fold may bring a colon of its own after its blank).
void checkUnfolded(std::string_view input, const Bytes& block) {
    const bool folds =
        input.find("\n ") != std::string_view::npos || input.find("\n\t") != std::string_view::npos;
    for (const Text& line : split(block, "\r\n")) {
        FUZZ_CHECK(!line.starts_with(' ') && !line.starts_with('\t'));
        const std::size_t colon = line.find(':');
        if (!folds && colon != Text::npos && colon > 0 && !line.starts_with("HTTP/"))
            FUZZ_CHECK(line[colon - 1] != ' ' && line[colon - 1] != '\t');
    }
}

// A head that is one final block and hides a Content-Length,
// Transfer-Encoding or Content-Encoding line in a fold, or behind blanks
// before its colon, is malformed whether its body is read or not.
void checkHiddenFraming(std::string_view head) {
    web::BodyFraming framing;
    bool last = false;  // the line before frames the body
    bool hidden = false;
    bool first = true;
    for (const Text& piece : split(head, "\n")) {
        const Text line = piece + "\n";
        if (framing.addLine(line)) return;  // a block ended on a bare LF: not one block
        const std::string_view content = withoutLineEnd(line);
        if (std::exchange(first, false)) continue;  // the status line
        if (content.starts_with(' ') || content.starts_with('\t')) {
            hidden = hidden || last;
            continue;
        }
        const std::size_t colon = content.find(':');
        if (colon == std::string_view::npos) {
            last = false;
            continue;
        }
        const std::string_view name = content.substr(0, colon);
        const Text trimmed = toLower(trim(name));
        last = trimmed == "content-length" || trimmed == "transfer-encoding" ||
               trimmed == "content-encoding";
        if (last && (name.ends_with(' ') || name.ends_with('\t'))) hidden = true;
    }
    if (!framing.addLine("\r\n") || !hidden) return;
    FUZZ_CHECK(framing.verdict(true) == web::BodyVerdict::kMalformed);
    FUZZ_CHECK(framing.verdict(false) == web::BodyVerdict::kMalformed);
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
    if (blank != std::string_view::npos) checkHiddenFraming(head.substr(0, head.size() - 2));
    if (framing.verdict(false) == web::BodyVerdict::kMalformed)
        FUZZ_CHECK(framing.verdict(true) == web::BodyVerdict::kMalformed);
    const Bytes& block = collected.block();
    FUZZ_CHECK(block.empty() || (block.starts_with("HTTP/") && block.ends_with("\r\n")));
    checkUnfolded(input, block);
    checkChunks(body);
    checkInflate(body);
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
        const web::CharsetFamily declared = web::charsetFamily(web::declaredCharset(body, raw));
        const bool utf16 =
            declared == web::CharsetFamily::kUtf16Le || declared == web::CharsetFamily::kUtf16Be;
        if (!utf8 && !utf16 && !opensWithMark(body)) FUZZ_CHECK(text == bytesToText(body));

        checkRepetition(raw);
        checkDeclarations(raw, body);
    }
    return 0;
}
