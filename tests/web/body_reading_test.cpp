// How the body of an answer is read: codings undone or refused, framing that
// cannot be trusted refused, a head that does not end refused, byte order
// marks and charsets obeyed, and a text that cannot be converted told as such.
// Never an empty, cut or garbled page with outcome OK.
#include <gtest/gtest.h>
#include <unicode/uclean.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/loopback_server.h"
#include "text/codepage.h"
#include "web/body_decoding.h"
#include "web/body_framing.h"
#include "web/fetch_page.h"

namespace varnel::web {
namespace {

using test::keepAliveResponse;
using test::LoopbackServer;
using test::RecordedRequest;
using test::Reply;

// "<html>page</html>" compressed with gzip, and with deflate (zlib's wrapping).
const std::string kGzipPage(
    "\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x03\xB3\xC9\x28\xC9\xCD\xB1\x2B\x48\x4C\x4F\xB5\xD1"
    "\x07\x33\x01\x5F\x8B\x0F\x0D\x11\x00\x00\x00",
    33);
const std::string kDeflatePage(
    "\x78\x9C\xB3\xC9\x28\xC9\xCD\xB1\x2B\x48\x4C\x4F\xB5\xD1\x07\x33\x01\x38\x07\x06\x2B", 21);
// 4,000 times "a", gzip-compressed into 40 bytes.
const std::string kGzip4000(
    "\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x03\xED\xC1\x31\x01\x00\x00\x00\xC2\xA0\xAC\xEB\x5F"
    "\xC2\x18\x3E\x40\x01\x00\x00\x00\x6F\x03\xEB\xBE\x85\x78\xA0\x0F\x00\x00",
    40);
// A gzip header, then a block of a type deflate does not have.
const std::string kBrokenGzip("\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x03\xFF\xFF\xFF\xFF", 14);
// The page's deflate stream without zlib's wrapping, as some sites send it.
const std::string kRawDeflatePage = kDeflatePage.substr(2, kDeflatePage.size() - 6);
// The gzip page without its last 8 bytes (its check and length: the page
// comes out whole, the member does not end), and without 12 (the page is cut).
const std::string kGzipWithoutTrailer = kGzipPage.substr(0, kGzipPage.size() - 8);
const std::string kGzipCut = kGzipPage.substr(0, kGzipPage.size() - 12);

constexpr std::u16string_view kChinesePage = u"<p>中文</p>";
const std::string kUtf8Page = "<p>中文</p>";  // this file is UTF-8
const std::string kMarkedPage = "\xEF\xBB\xBF" + kUtf8Page;

// UTF-16 bytes of the units, with their byte order mark in front unless told not.
std::string utf16(std::u16string_view units, bool bigEndian, bool marked = true) {
    std::string out;
    if (marked) out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : units) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

// A 200 answer with exactly these header lines and body, nothing added.
std::string answer(const std::vector<std::string>& lines, std::string_view body) {
    std::string out = "HTTP/1.1 200 OK\r\n";
    for (const std::string& line : lines) out += line + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

// ICU's allocations on one thread can be made to fail. The functions pass
// everything else on to malloc, as ICU does by default, so memory it took
// before they were set is freed as before.
thread_local bool icuRefuses = false;
void* icuAlloc(const void*, std::size_t size) { return icuRefuses ? nullptr : std::malloc(size); }
void* icuRealloc(const void*, void* memory, std::size_t size) {
    return icuRefuses ? nullptr : std::realloc(memory, size);
}
void icuFree(const void*, void* memory) { std::free(memory); }

bool icuCanBeRefused() {
    static const bool set = [] {
        UErrorCode status = U_ZERO_ERROR;
        u_setMemoryFunctions(nullptr, icuAlloc, icuRealloc, icuFree, &status);
        return U_SUCCESS(status);
    }();
    return set;
}

struct BodyCase {
    const char* name;
    std::string answer;  // to the first request
    Outcome outcome;
    int status;
    std::string body;  // the page expected, in UTF-8
    // The site closes the connection after the answer, which a body that
    // runs to the close needs.
    bool hangUp = false;
    // Connections the site saw after one more page: 2 when the answer's
    // connection was not kept.
    int connections = 1;
    std::size_t maxBody = FetchLimits{}.maxBodyBytes;
    // The conversion to code page 936 fails on the request's thread.
    bool conversionFails = false;
    // Sent again and again after the answer, until the client goes away.
    std::string forever{};
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class BodyReadingTest : public testing::TestWithParam<BodyCase> {};

TEST_P(BodyReadingTest, PageIsReadRightOrFailsInWords) {
    const BodyCase& c = GetParam();
    if (c.conversionFails) {
        ASSERT_TRUE(icuCanBeRefused());
        ASSERT_FALSE(utf8ToGbk("中文").empty());  // the converter's tables are loaded
    }
    LoopbackServer server;
    server.setKeepAlive(true);
    server.setHandler([&c](const RecordedRequest& request, Reply& reply) {
        if (request.target != "/page") {
            reply.send(keepAliveResponse("HTTP/1.1 200 OK", {}, "next"));
            return;
        }
        reply.send(c.answer);
        if (!c.forever.empty()) reply.sendForever(c.forever);
        if (c.hangUp) reply.hangUp();
    });
    FetchResult result;
    Text next;
    // A thread of its own: its connections, and its converter, are the row's.
    std::thread([&] {
        icuRefuses = c.conversionFails;
        result = fetchPage(
            FetchRequest{.url = server.base() + "/page", .limits = {.maxBodyBytes = c.maxBody}});
        icuRefuses = false;
        next = fetchPage(server.base() + "/next");
        closeKeptConnections();
    }).join();

    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.body, utf8ToGbk(c.body));
    EXPECT_EQ(next, "next");
    EXPECT_EQ(server.connectionCount(), c.connections);
    // The request asks for no coding, in no line at all.
    const std::vector<RecordedRequest> requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().headerCount("Accept-Encoding"), 0) << requests.front().raw;
    EXPECT_EQ(requests.front().headerCount("TE"), 0) << requests.front().raw;
}

const std::string kGbk = "Content-Type: text/html; charset=gbk";
const std::string kUtf8 = "Content-Type: text/html; charset=utf-8";
const std::string kLength4 = "Content-Length: 4";

std::string length(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size());
}

// The body as one chunk and the last chunk, with `trailers` (lines with their
// CRLF) before the final CRLF.
std::string chunked(const std::string& body, const std::string& trailers = "") {
    std::ostringstream size;
    size << std::hex << body.size();
    return size.str() + "\r\n" + body + "\r\n0\r\n" + trailers + "\r\n";
}

// `count` header lines of `size` bytes each, CRLF included.
std::vector<std::string> fillerLines(int count, std::size_t size) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string line = "X-Filler-" + std::to_string(i) + ": ";
        lines.push_back(line + std::string(size - line.size() - 2, 'f'));
    }
    return lines;
}

// A GBK page that mentions "utf-8" near its top: only its declared charset
// keeps it from being read as UTF-8.
const std::string kMentionsUtf8 = "<a href=utf-8>\xD6\xD0\xCE\xC4";  // 中文 in GBK

INSTANTIATE_TEST_SUITE_P(
    Answers, BodyReadingTest,
    testing::Values(
        // Codings: gzip and deflate are undone, whatever the request asked.
        BodyCase{"GzipIsUndone",
                 answer({kGbk, "Content-Encoding: gzip", length(kGzipPage)}, kGzipPage),
                 Outcome::kOk, 200, "<html>page</html>"},
        BodyCase{"DeflateIsUndone",
                 answer({kGbk, "Content-Encoding: deflate", length(kDeflatePage)}, kDeflatePage),
                 Outcome::kOk, 200, "<html>page</html>"},
        // A transfer coding other than chunked is never asked for, so never read.
        BodyCase{"GzipTransferCodingIsNotRead",
                 answer({kGbk, "Transfer-Encoding: gzip"}, kGzipPage), Outcome::kBadCoding, 200, "",
                 true, 2},
        BodyCase{"BoundCountsUndoneBytes",
                 answer({kGbk, "Content-Encoding: gzip", length(kGzip4000)}, kGzip4000),
                 Outcome::kBodyCut, 200, std::string(1000, 'a'), false, 2, 1000},
        // Any other coding is no page.
        BodyCase{"BrotliIsNotRead", answer({kGbk, "Content-Encoding: br", kLength4}, "page"),
                 Outcome::kBadCoding, 200, "", false, 2},
        BodyCase{"ZstdIsNotRead", answer({kGbk, "Content-Encoding: zstd", kLength4}, "page"),
                 Outcome::kBadCoding, 200, "", false, 2},
        BodyCase{"CompressIsNotRead",
                 answer({kGbk, "Content-Encoding: compress", kLength4}, "page"),
                 Outcome::kBadCoding, 200, "", false, 2},
        BodyCase{"UnknownCodingIsNotRead",
                 answer({kGbk, "Content-Encoding: gzip, x-squash", kLength4}, "page"),
                 Outcome::kBadCoding, 200, "", false, 2},
        BodyCase{"BrokenGzipIsNotRead",
                 answer({kGbk, "Content-Encoding: gzip", length(kBrokenGzip)}, kBrokenGzip),
                 Outcome::kBadCoding, 200, "", false, 2},
        BodyCase{"ChunkedBeforeAnotherCodingIsNotRead",
                 answer({kGbk, "Transfer-Encoding: chunked, gzip"}, kGzipPage), Outcome::kBadCoding,
                 200, "", true, 2},
        // Framing that cannot be trusted is no page, and its connection goes.
        BodyCase{"TwoContentLengths", answer({kGbk, kLength4, "Content-Length: 9"}, "pagepage!"),
                 Outcome::kMalformed, 200, "", false, 2},
        BodyCase{"ContentLengthListThatDiffers", answer({kGbk, "Content-Length: 4, 9"}, "page"),
                 Outcome::kMalformed, 200, "", false, 2},
        BodyCase{"ContentLengthDigitsThenLetters", answer({kGbk, "Content-Length: 4x"}, "page"),
                 Outcome::kMalformed, 200, "", false, 2},
        // libcurl turns this one away before the block is whole.
        BodyCase{"ContentLengthInWords", answer({kGbk, "Content-Length: four"}, "page"),
                 Outcome::kMalformed, 0, "", false, 2},
        BodyCase{"ContentLengthBesideChunked",
                 answer({kGbk, kLength4, "Transfer-Encoding: chunked"}, "4\r\npage\r\n0\r\n\r\n"),
                 Outcome::kMalformed, 200, "", false, 2},
        // A byte order mark outweighs the label, and is dropped.
        BodyCase{"Utf8MarkOverAGbkLabel", answer({kGbk, length(kMarkedPage)}, kMarkedPage),
                 Outcome::kOk, 200, kUtf8Page},
        BodyCase{"Utf8MarkWithoutALabel", answer({length(kMarkedPage)}, kMarkedPage), Outcome::kOk,
                 200, kUtf8Page},
        BodyCase{"Utf8MarkWithAUtf8Label", answer({kUtf8, length(kMarkedPage)}, kMarkedPage),
                 Outcome::kOk, 200, kUtf8Page},
        BodyCase{"Utf16LittleEndianMark",
                 answer({kGbk, length(utf16(kChinesePage, false))}, utf16(kChinesePage, false)),
                 Outcome::kOk, 200, kUtf8Page},
        BodyCase{"Utf16BigEndianMark",
                 answer({kUtf8, length(utf16(kChinesePage, true))}, utf16(kChinesePage, true)),
                 Outcome::kOk, 200, kUtf8Page},
        // A conversion that fails is no page, not an empty one.
        BodyCase{"ConversionFails", answer({kUtf8, length(kUtf8Page)}, kUtf8Page),
                 Outcome::kUnreadableText, 200, "", false, 1, FetchLimits{}.maxBodyBytes, true},
        // A compressed page is whole only when its stream ended.
        BodyCase{"GzipWithoutItsEnd",
                 answer({kGbk, "Content-Encoding: gzip", length(kGzipWithoutTrailer)},
                        kGzipWithoutTrailer),
                 Outcome::kConnectionLost, 200, "<html>page</html>"},
        BodyCase{"GzipCutAtTheClose", answer({kGbk, "Content-Encoding: gzip"}, kGzipCut),
                 Outcome::kConnectionLost, 200, "<html>page", true, 2},
        BodyCase{"BytesAfterTheGzipMember",
                 answer({kGbk, "Content-Encoding: gzip", length(kGzipPage + "<junk>")},
                        kGzipPage + "<junk>"),
                 Outcome::kOk, 200, "<html>page</html>"},
        BodyCase{"EmptyGzipBody", answer({kGbk, "Content-Encoding: gzip", "Content-Length: 0"}, ""),
                 Outcome::kOk, 200, ""},
        BodyCase{
            "DeflateWithoutZlibsWrapping",
            answer({kGbk, "Content-Encoding: deflate", length(kRawDeflatePage)}, kRawDeflatePage),
            Outcome::kOk, 200, "<html>page</html>"},
        BodyCase{"GzipInChunks",
                 answer({kGbk, "Transfer-Encoding: chunked", "Content-Encoding: gzip"},
                        chunked(kGzipPage, "Checked: yes\r\n")),
                 Outcome::kOk, 200, "<html>page</html>"},
        // A head that does not end is no page, whatever libcurl would hold.
        BodyCase{.name = "EndlessTrailers",
                 .answer = answer({kGbk, "Transfer-Encoding: chunked"}, "4\r\npage\r\n0\r\n"),
                 .outcome = Outcome::kMalformed,
                 .status = 200,
                 .body = "",
                 .connections = 2,
                 .forever = "X-More: trailer\r\n"},
        BodyCase{.name = "EndlessInterimBlocks",
                 .answer = "",
                 .outcome = Outcome::kMalformed,
                 .status = 0,
                 .body = "",
                 .connections = 2,
                 .forever = "HTTP/1.1 100 Continue\r\n\r\n"},
        BodyCase{"HeadPastItsBound", answer(fillerLines(270, 1000), "page"), Outcome::kMalformed, 0,
                 "", true, 2},
        BodyCase{"LineLongerThanLibcurlTakes", answer(fillerLines(1, 120'000), "page"),
                 Outcome::kMalformed, 0, "", true, 2},
        BodyCase{"TrailerLineLongerThanLibcurlTakes",
                 answer({kGbk, "Transfer-Encoding: chunked"},
                        chunked("page", fillerLines(1, 70'000).front() + "\r\n")),
                 Outcome::kMalformed, 200, "", false, 2},
        // Framing hidden in a fold or behind blanks before the colon is no
        // page; any other such line is read as browsers read it.
        BodyCase{"FoldedTransferEncoding",
                 answer({kGbk, "Transfer-Encoding:", " chunked"}, chunked("page")),
                 Outcome::kMalformed, 200, "", true, 2},
        BodyCase{"BlankBeforeTheColonOfAContentEncoding",
                 answer({kGbk, "Content-Encoding : gzip", length(kGzipPage)}, kGzipPage),
                 Outcome::kMalformed, 200, "", false, 2},
        BodyCase{"FoldedCharset",
                 answer({"Content-Type: text/html;", " charset=gbk", length(kMentionsUtf8)},
                        kMentionsUtf8),
                 Outcome::kOk, 200, "<a href=utf-8>中文"},
        BodyCase{
            "BlankBeforeTheColonOfTheCharset",
            answer({"Content-Type : text/html; charset=gbk", length(kMentionsUtf8)}, kMentionsUtf8),
            Outcome::kOk, 200, "<a href=utf-8>中文"},
        // A UTF-16 label without a byte order mark: little-endian for
        // "utf-16", as the Encoding Standard reads it.
        BodyCase{"Utf16LabelWithoutAMark",
                 answer({"Content-Type: text/html; charset=UTF-16",
                         length(utf16(kChinesePage, false, false))},
                        utf16(kChinesePage, false, false)),
                 Outcome::kOk, 200, kUtf8Page},
        BodyCase{"Utf16BigEndianLabelWithoutAMark",
                 answer({"Content-Type: text/html; charset=utf-16be",
                         length(utf16(kChinesePage, true, false))},
                        utf16(kChinesePage, true, false)),
                 Outcome::kOk, 200, kUtf8Page}),
    [](const auto& row) { return std::string(row.param.name); });

// The forms the framing takes, whole blocks judged alone.
struct FramingCase {
    const char* name;
    std::vector<std::string> lines;  // header lines after "HTTP/1.1 200 OK"
    BodyVerdict read;                // for a body that is read
    BodyVerdict unread;              // for one that is not (a redirect followed)
    bool chunked = false;            // a readable body comes in chunks
};

void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

class BodyFramingTest : public testing::TestWithParam<FramingCase> {};

constexpr BodyVerdict kReadable = BodyVerdict::kReadable;
constexpr BodyVerdict kMalformed = BodyVerdict::kMalformed;
constexpr BodyVerdict kBadCoding = BodyVerdict::kBadCoding;

TEST_P(BodyFramingTest, Verdict) {
    const FramingCase& c = GetParam();
    BodyFraming framing;
    // An interim block before the answer and the answer's trailers count for nothing.
    EXPECT_FALSE(framing.addLine("HTTP/1.1 100 Continue\r\n"));
    EXPECT_FALSE(framing.addLine("Content-Length: x\r\n"));
    EXPECT_FALSE(framing.addLine("\r\n"));
    EXPECT_FALSE(framing.addLine("HTTP/1.1 200 OK\r\n"));
    for (const std::string& line : c.lines) EXPECT_FALSE(framing.addLine(line + "\r\n"));
    EXPECT_TRUE(framing.addLine("\r\n"));
    EXPECT_FALSE(framing.addLine("Content-Length: x\r\n"));
    EXPECT_EQ(framing.verdict(true), c.read);
    EXPECT_EQ(framing.verdict(false), c.unread);
    if (c.read == kReadable) {
        EXPECT_EQ(framing.coding().chunked, c.chunked);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BodyFramingTest,
    testing::Values(
        FramingCase{"NoLengthRunsToTheClose", {}, kReadable, kReadable},
        FramingCase{
            "SameLengthTwice", {"Content-Length: 5", "content-length:5"}, kReadable, kReadable},
        FramingCase{"ListOfOneLength", {"Content-Length: 5, 5"}, kReadable, kReadable},
        FramingCase{"EmptyLength", {"Content-Length:"}, kMalformed, kMalformed},
        FramingCase{"EmptyElement", {"Content-Length: 5,"}, kMalformed, kMalformed},
        FramingCase{"NegativeLength", {"Content-Length: -5"}, kMalformed, kMalformed},
        FramingCase{
            "LengthPast63Bits", {"Content-Length: 9223372036854775808"}, kMalformed, kMalformed},
        FramingCase{
            "LengthAt63Bits", {"Content-Length: 9223372036854775807"}, kReadable, kReadable},
        FramingCase{"LengthBesideEmptyTransferEncoding",
                    {"Transfer-Encoding:", "Content-Length: 5"},
                    kMalformed,
                    kMalformed},
        // Framing that libcurl misses (a blank before the colon, a fold)
        // cannot be trusted; another line folded is no framing.
        FramingCase{"BlankBeforeTheColon", {"Content-Length : 5"}, kMalformed, kMalformed},
        FramingCase{"TabBeforeTheColon", {"Transfer-Encoding\t: chunked"}, kMalformed, kMalformed},
        FramingCase{"FoldedContentLength", {"Content-Length: 5", " 5"}, kMalformed, kMalformed},
        FramingCase{
            "FoldedContentEncoding", {"Content-Encoding:", "\tgzip"}, kMalformed, kMalformed},
        FramingCase{"FoldOfAnotherLine",
                    {"X-Note: a", " Transfer-Encoding: gzip", "Transfer-Encoding: chunked"},
                    kReadable,
                    kReadable,
                    true},
        FramingCase{"BlankBeforeTheColonOfAnotherLine", {"Location : /x"}, kReadable, kReadable},
        FramingCase{"CodingsInAnyCase",
                    {"Content-Encoding: GZIP, x-gzip", "Transfer-Encoding: CHUNKED"},
                    kReadable,
                    kReadable,
                    true},
        // Chunked alone is the one transfer coding read; identity alone is none.
        FramingCase{
            "IdentityRunsToTheClose", {"Transfer-Encoding: identity"}, kReadable, kReadable},
        FramingCase{"GzipTransferCoding", {"Transfer-Encoding: gzip"}, kBadCoding, kReadable},
        FramingCase{"GzipThenChunked", {"Transfer-Encoding: gzip, chunked"}, kBadCoding, kReadable},
        FramingCase{"IdentityBesideChunked",
                    {"Transfer-Encoding: identity, chunked"},
                    kBadCoding,
                    kReadable},
        FramingCase{"ChunkedThenGzip",
                    {"Transfer-Encoding: chunked", "Transfer-Encoding: gzip"},
                    kBadCoding,
                    kReadable},
        FramingCase{"FiveContentCodings",
                    {"Content-Encoding: gzip, gzip, gzip, gzip, gzip"},
                    kBadCoding,
                    kReadable},
        FramingCase{
            "IdentityAndEmptyElements", {"Content-Encoding: ,identity,"}, kReadable, kReadable},
        FramingCase{"ChunkedTwice",
                    {"Transfer-Encoding: chunked", "Transfer-Encoding: chunked"},
                    kBadCoding,
                    kReadable},
        FramingCase{"CodingWithParameters", {"Content-Encoding: gzip;q=1"}, kBadCoding, kReadable}),
    [](const auto& row) { return std::string(row.param.name); });

struct MarkCase {
    const char* name;
    Bytes body;
    Text text;
    Text headers = "HTTP/1.1 200 OK\r\n";
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class ByteOrderMarkTest : public testing::TestWithParam<MarkCase> {};

TEST_P(ByteOrderMarkTest, DecidesAndIsDropped) {
    const MarkCase& c = GetParam();
    EXPECT_EQ(decodeBody(c.body, c.headers), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, ByteOrderMarkTest,
    testing::Values(
        MarkCase{"Utf8MarkAlone", "\xEF\xBB\xBF", ""},
        MarkCase{"Utf8MarkOnceOnly",
                 "\xEF\xBB\xBF\xEF\xBB\xBF"
                 "a",
                 "?a"},
        MarkCase{"Utf8MarkThenZeroByte",
                 Bytes("\xEF\xBB\xBF"
                       "ab\0cd",
                       8),
                 "ab"},
        MarkCase{"Utf8MarkOverAMetaCharset", "\xEF\xBB\xBF<meta charset=gbk>\xE6\x96\x87",
                 "<meta charset=gbk>" + utf8ToGbk("文")},
        MarkCase{"Utf16EndsAtTheFirstZeroUnit",
                 Bytes("\xFF\xFE"
                       "a\0\0\0b\0",
                       8),
                 "a"},
        MarkCase{"Utf16OddLastByte", Bytes("\xFE\xFF\0a\0", 5), "a?"},
        MarkCase{"Utf16UnpairedSurrogates",
                 Bytes("\xFF\xFE\x00\xD8"
                       "a\0\x00\xDC",
                       8),
                 "?a?"},
        MarkCase{"Utf16PairOutsideTheCodePage", Bytes("\xFF\xFE\x3D\xD8\x00\xDE", 6), "?"},
        MarkCase{"Utf16MarkAlone", "\xFE\xFF", ""},
        // HTML's prescan: a page that reads its own
        // <meta> is no UTF-16.
        MarkCase{"MetaUtf16MeansUtf8", "<meta charset=utf-16le>\xE6\x96\x87",
                 "<meta charset=utf-16le>" + utf8ToGbk("文")},
        // Read by units, not cut at the first zero byte.
        MarkCase{"Utf16LabelEndsAtTheFirstZeroUnit", Bytes("\0a\0b\0\0\0c", 8), "ab",
                 "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=unicodeFFFE\r\n"},
        // Not a whole mark: the bytes stay as they are.
        MarkCase{"HalfAUtf8Mark", "\xEF\xBB", "\xEF\xBB"}),
    [](const auto& row) { return std::string(row.param.name); });

struct DecoderCase {
    const char* name;
    std::vector<ContentCoding> codings;  // as the site applied them
    std::string body;
    std::string text;  // what comes out
    bool ended;        // the streams came to their end
    bool broken = false;
};

void PrintTo(const DecoderCase& c, std::ostream* os) { *os << c.name; }

class ContentDecoderTest : public testing::TestWithParam<DecoderCase> {};

// The body undone is the same however its bytes are split on the wire.
TEST_P(ContentDecoderTest, SameWhateverTheSplit) {
    const DecoderCase& c = GetParam();
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, c.body.size() + 1}) {
        ContentDecoder decoder(c.codings);
        std::string text;
        bool undone = true;
        for (std::size_t at = 0; at < c.body.size() && undone; at += piece) {
            undone = decoder.feed(std::string_view(c.body).substr(at, piece),
                                  [&text](std::string_view out) {
                                      text.append(out);
                                      return true;
                                  });
        }
        EXPECT_EQ(!undone, c.broken) << piece;
        if (c.broken) continue;
        EXPECT_EQ(text, c.text) << piece;
        EXPECT_EQ(decoder.ended(), c.ended) << piece;
    }
}

constexpr ContentCoding kGzip = ContentCoding::kGzip;
constexpr ContentCoding kDeflate = ContentCoding::kDeflate;
// The gzip page compressed again with zlib: "gzip, deflate".
const std::string kDeflatedGzipPage(
    "\x78\xDA\x93\xEF\xE6\x60\x00\x01\x26\xE6\xCD\x27\x35\x4E\x9E\xDD\xA8\xED\xE1\xE3"
    "\xBF\xF5\x22\xBB\x31\x63\x7C\x37\x3F\xAF\x20\x50\x02\x00\x94\x08\x08\x89",
    38);

INSTANTIATE_TEST_SUITE_P(
    Bodies, ContentDecoderTest,
    testing::Values(
        DecoderCase{"Gzip", {kGzip}, kGzipPage, "<html>page</html>", true},
        DecoderCase{"Deflate", {kDeflate}, kDeflatePage, "<html>page</html>", true},
        DecoderCase{"RawDeflate", {kDeflate}, kRawDeflatePage, "<html>page</html>", true},
        DecoderCase{"GzipWithoutItsEnd", {kGzip}, kGzipWithoutTrailer, "<html>page</html>", false},
        DecoderCase{
            "BytesAfterTheMember", {kGzip}, kGzipPage + kGzipPage, "<html>page</html>", true},
        DecoderCase{"TwoCodings", {kGzip, kDeflate}, kDeflatedGzipPage, "<html>page</html>", true},
        DecoderCase{"InnerStreamCut", {kGzip, kDeflate}, kDeflatePage, "", false, true},
        DecoderCase{"Empty", {kGzip, kDeflate}, "", "", true},
        DecoderCase{"Broken", {kGzip}, kBrokenGzip, "", false, true}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace varnel::web
