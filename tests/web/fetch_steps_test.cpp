/*
 * Tests the steps that build a web request and read its response: choosing the User-Agent,
 * completing the extra request headers, keeping CR and LF out of request lines and targets,
 * collecting the final raw response header block, scanning Location and Set-Cookie lines,
 * following a 301, and deciding whether a body is UTF-8 and converting it. Most groups are
 * value-parameterized: each case struct carries a name that its PrintTo overload prints, so a
 * failure is reported by that name rather than by the struct's raw bytes. Every test builds its
 * own inputs, and no test depends on another.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "text/codepage.h"
#include "web/body_text.h"
#include "web/fetch_page.h"
#include "web/request_text.h"
#include "web/response_head.h"

namespace varnel::web {
namespace {

// One row for agentFor: the extra request header text given and the agent text expected back.
struct AgentCase {
    const char* name;
    const char* extraHeaders;
    const char* agent;
};

// googletest finds this overload by argument-dependent lookup when it prints a parameter; printing
// only the name keeps test output readable.
void PrintTo(const AgentCase& c, std::ostream* os) { *os << c.name; }

class AgentTest : public testing::TestWithParam<AgentCase> {};

TEST_P(AgentTest, PicksTheAgent) { EXPECT_EQ(agentFor(GetParam().extraHeaders), GetParam().agent); }

// The first two rows fall back to kDefaultUserAgent when no User-Agent line is present. The next
// two show that the name matches without regard to case, and that the value runs to the CRLF or to
// the end of the text. The last two rows pin the text returned when the line comes after others or
// has a blank value.
INSTANTIATE_TEST_SUITE_P(
    Rules, AgentTest,
    testing::Values(
        AgentCase{"NoHeaders", "", kDefaultUserAgent},
        AgentCase{"OtherHeaders", "Accept: a/b", kDefaultUserAgent},
        AgentCase{"LowerCaseNameFollowedByLine", "user-agent: Foo\r\nAccept: a/b", "Foo"},
        AgentCase{"LastLineWithoutCrLf", "User-Agent: Foo", "Foo"},
        AgentCase{"LastLineAfterOthers", "Accept: a/b\r\nUser-Agent: Foo",
                  "a/b\r\nUser-Agent: Foo"},
        AgentCase{"BlankValueFallsBack", "User-Agent:  \r\nAccept: a/b", "Accept: a/b"}));

// One row for completeExtraHeaders: starting header text, cookie text to add, and the full text
// expected after completion.
struct HeaderCase {
    const char* name;
    const char* extraHeaders;
    const char* cookieText;
    const char* completed;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class CompleteHeadersTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(CompleteHeadersTest, AddsWhatIsMissing) {
    // completeExtraHeaders edits the text in place, so the test passes a local copy rather than
    // the parameter.
    Text headers = GetParam().extraHeaders;
    completeExtraHeaders(headers, "http://a.example/p", GetParam().cookieText);
    EXPECT_EQ(headers, GetParam().completed);
}

// A default line is added only when its name, spelled exactly, appears nowhere in the text. A
// lower-case "referer:" does not count, while names buried inside another line do. Added lines
// follow the order Referer, Accept, Accept-Language, Content-Type, then Cookie, all joined by CRLF
// with none at the end. Empty cookie text adds no Cookie line. Non-empty cookie text is always
// added, and each CR and LF in it becomes a space, so "a=1\r\nX: 2" becomes "a=1  X: 2".
INSTANTIATE_TEST_SUITE_P(
    MissingDefaults, CompleteHeadersTest,
    testing::Values(
        HeaderCase{"Defaults", "", "",
                   "Referer: http://a.example/p\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                   "Content-Type: application/x-www-form-urlencoded"},
        HeaderCase{"LowerCaseRefererGetsOurs", "referer: x", "",
                   "referer: x\r\nReferer: http://a.example/p\r\nAccept: */*\r\n"
                   "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded"},
        HeaderCase{"PresentLinesKept",
                   "Referer: r\r\nAccept: a/b\r\nAccept-Language: en\r\nContent-Type: text/plain",
                   "",
                   "Referer: r\r\nAccept: a/b\r\nAccept-Language: en\r\nContent-Type: text/plain"},
        HeaderCase{"FoundAnywhereInALine", "X: Accept:Content-Type:Referer:Accept-Language:", "",
                   "X: Accept:Content-Type:Referer:Accept-Language:"},
        HeaderCase{"CookieAppendedEvenWhenPresent", "Cookie: a=1", "b=2",
                   "Cookie: a=1\r\nReferer: http://a.example/p\r\nAccept: */*\r\n"
                   "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                   "Cookie: b=2"},
        HeaderCase{"LineBreaksCannotSplitALine", "", "a=1\r\nX: 2",
                   "Referer: http://a.example/p\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                   "Content-Type: application/x-www-form-urlencoded\r\nCookie: a=1  X: 2"}));

TEST(RequestHeaderLines, NoLineCanSmuggleAnother) {
    // Only CRLF separates lines and empty lines are dropped, so the blank line after "A: 1" cannot
    // end the header early. A lone LF or CR turns into a space inside its line. singleLine maps
    // each CR and LF to one space, which is why "a\r\nb" gives two spaces.
    EXPECT_EQ(requestHeaderLines("A: 1\r\n\r\nB: 2\nC: 3\rD: 4"),
              (TextArray{"A: 1", "B: 2 C: 3 D: 4"}));
    EXPECT_EQ(singleLine("a\r\nb"), "a  b");
}

TEST(SafeRequestTarget, AsciiThatARequestLineCarries) {
    // Bytes at 0x80 and above are written as upper-case %XX, while printable ASCII such as ?, &, =
    // and # passes through unchanged.
    EXPECT_EQ(safeRequestTarget("/s.php?keywords=\xE5\xB0\x8F&type=0#x"),
              "/s.php?keywords=%E5%B0%8F&type=0#x");
    // Space, tab, CR, LF, 0x01 and 0x7F are escaped too, so the target cannot break the request
    // line. A literal '%' is left as it is.
    EXPECT_EQ(safeRequestTarget("/a b\r\nX: y\t\x01\x7F\x80\xFF%"),
              "/a%20b%0D%0AX:%20y%09%01%7F%80%FF%");
}

TEST(RawHeaderBlock, KeepsTheBlockThatEndedTheExchange) {
    RawHeaderBlock block;
    // The 100 Continue block is skipped. The bare-LF status line is stored with CRLF. The
    // X-Trailer line after the final blank line does not replace the finished block.
    for (const char* line : {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 200 OK\n",
                             "Content-Type: text/html\r\n", "\r\n", "X-Trailer: 1\r\n"})
        block.addLine(line);
    EXPECT_EQ(block.block(), "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n");
    EXPECT_EQ(block.status(), 200);

    // A block longer than the raw header text holds is kept only up to
    // kRawHeaderBufferSize: it still reads as blanks and keeps its status.
    RawHeaderBlock flood;
    flood.addLine("HTTP/1.1 200 OK\r\n");
    // A thousand filler lines of about 1012 bytes each push the block far past the 5000 bytes it
    // keeps.
    for (int i = 0; i < 1000; ++i) flood.addLine("X-Filler: " + std::string(1000, 'f') + "\r\n");
    flood.addLine("Content-Type: text/html; charset=utf-8\n");
    flood.addLine("\r\n");
    EXPECT_EQ(flood.block().size(), 5000U);
    EXPECT_EQ(rawHeadersText(flood.block()), Text(5000, ' '));
    EXPECT_EQ(flood.status(), 200);
    // Its Content-Type line is kept whole all the same.
    EXPECT_EQ(flood.contentType(), "Content-Type: text/html; charset=utf-8\r\n");

    // Interim blocks alone are no answer.
    RawHeaderBlock interim;
    // Both 1xx blocks are skipped, so the second block's Content-Type is not reported either.
    for (const char* line : {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 103 Early Hints\r\n",
                             "Content-Type: text/html\r\n", "\r\n"})
        interim.addLine(line);
    EXPECT_EQ(interim.block(), "");
    EXPECT_EQ(interim.contentType(), "");
    EXPECT_EQ(interim.status(), 0);

    // A status line without a code has none, whatever a line after it holds:
    // the block is the answer.
    RawHeaderBlock codeless;
    // The status is read only from the status line, so the 101 in X-Count is never taken as a
    // code.
    for (const char* line : {"HTTP/1.1\r\n", "X-Count: 101\r\n", "\r\n"}) codeless.addLine(line);
    EXPECT_EQ(codeless.block(), "HTTP/1.1\r\nX-Count: 101\r\n");
    EXPECT_EQ(codeless.status(), 0);

    // Without the terminating blank line there is no block and no status.
    RawHeaderBlock unfinished;
    unfinished.addLine("HTTP/1.1 200 OK\r\n");
    unfinished.addLine("Content-Type: text/html\r\n");
    EXPECT_EQ(unfinished.block(), "");
    EXPECT_EQ(unfinished.status(), 0);
}

TEST(RawHeadersText, FitsWithItsZeroOrBecomesBlanks) {
    const Text blanks(5000, ' ');
    // With room for 4999 bytes plus a terminating zero, empty input and input of 5000 bytes or
    // more both come back as 5000 blanks.
    EXPECT_EQ(rawHeadersText(""), blanks);
    // 22 is the fixed part, "HTTP/1.1 200 OK\r\n" (17) plus "X: " (3) plus the final CRLF (2), so
    // 4977 'a' bytes make exactly 4999.
    const Bytes fits = "HTTP/1.1 200 OK\r\nX: " + Bytes(4999 - 22, 'a') + "\r\n";
    ASSERT_EQ(fits.size(), 4999U);
    EXPECT_EQ(rawHeadersText(fits), fits);
    EXPECT_EQ(rawHeadersText(fits + "b"), blanks);
    // The length 25 is passed so that the embedded zero byte is kept; the text ends at that zero,
    // which drops "b\r\n".
    EXPECT_EQ(rawHeadersText(Bytes("HTTP/1.1 200 OK\r\nX: a\0b\r\n", 25)),
              "HTTP/1.1 200 OK\r\nX: a");
}

struct ScanCase {
    const char* name;
    const char* rawHeaders;
    const char* location;
    const char* returnedCookies;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, LocationAndCookies) {
    // The seeded values show that the location is left alone when no line names one, while the
    // cookies are always replaced, with an empty result when there are none.
    Text location = "before";
    Text cookies = "stale";
    scanHeaderLines(GetParam().rawHeaders, location, cookies);
    EXPECT_EQ(location, GetParam().location);
    EXPECT_EQ(cookies, GetParam().returnedCookies);
}

// Names match only in their exact case. "Content-Location: " also matches because it contains
// "Location: ". Values are trimmed, and the last one wins. Each Set-Cookie adds the text before
// its first ';', and the pieces are joined by "; ". A line without ';' adds an empty piece: "a=1"
// plus "" gives "a=1; ", and a lone empty piece gives "".
INSTANTIATE_TEST_SUITE_P(
    ResponseHeaderLines, ScanTest,
    testing::Values(
        ScanCase{"Nothing", "HTTP/1.1 200 OK\r\n", "before", ""},
        ScanCase{"Blanks", "     ", "before", ""},
        ScanCase{"LastLocationWins", "HTTP/1.1 302 Found\r\nLocation: /a\r\nLocation:  /b \r\n",
                 "/b", ""},
        ScanCase{"ContentLocationCounts", "HTTP/1.1 200 OK\r\nContent-Location: /c\r\n", "/c", ""},
        ScanCase{"LowerCaseLocationIgnored", "HTTP/1.1 200 OK\r\nlocation: /c\r\n", "before", ""},
        ScanCase{"TwoCookies",
                 "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2; HttpOnly\r\n",
                 "before", "a=1; b=2"},
        ScanCase{"CookieWithoutSemicolonLeavesEmptyPiece",
                 "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: c=3\r\n", "before",
                 "a=1; "},
        ScanCase{"OnlyCookieWithoutSemicolon", "HTTP/1.1 200 OK\r\nSet-Cookie: c=3\r\n", "before",
                 ""},
        ScanCase{"LowerCaseSetCookieIgnored", "HTTP/1.1 200 OK\r\nset-cookie: a=1; path=/\r\n",
                 "before", ""}));

TEST(IsMoved301, StatusTextBetweenVersionAndMoved) {
    // The version, the 301 code and "Moved Permanently" must all appear. The rows refuse 302,
    // HTTP/1.0, reversed wording and a blank block.
    EXPECT_TRUE(isMoved301("HTTP/1.1 301 Moved Permanently\r\nLocation: http://b.example\r\n"));
    EXPECT_TRUE(isMoved301("http/1.1 301 moved permanently\r\n"));  // the markers ignore case
    EXPECT_FALSE(isMoved301("HTTP/1.1 302 Found\r\n"));
    EXPECT_FALSE(isMoved301("HTTP/1.0 301 Moved Permanently\r\n"));
    EXPECT_FALSE(isMoved301("HTTP/1.1 301 Permanently Moved\r\n"));
    EXPECT_FALSE(isMoved301(Text(5000, ' ')));
}

struct RepeatCase {
    const char* name;
    const char* current;
    const char* rawHeaders;
    const char* next;  // "" for no repetition
};

void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class RepeatAddressTest : public testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatAddressTest, FromTheLocationLineOnly) {
    const RepeatCase& c = GetParam();
    // The current address must parse before the case means anything; value_or("") turns "no
    // repetition" into the empty text the rows expect.
    const std::optional<Address> current = readAddress(c.current);
    ASSERT_TRUE(current);
    EXPECT_EQ(repeatAddress(*current, c.rawHeaders).value_or(""), c.next);
}

// A Location holding only a host, or a host with just "/", keeps the current path. Moving from
// http to https is followed, but moving from https to http is refused, even with the scheme in
// upper case. A network path takes the current scheme, and "r" resolves against "/p/q" as "/p/r".
// Location names here match without regard to case. Two values that differ after trimming give no
// repetition, and other headers such as Link are never read.
INSTANTIATE_TEST_SUITE_P(
    Moved, RepeatAddressTest,
    testing::Values(
        RepeatCase{"HostAloneKeepsThePath", "http://a.example/p/q.html",
                   "HTTP/1.1 301 Moved Permanently\r\nLocation: http://b.example\r\n",
                   "http://b.example/p/q.html"},
        RepeatCase{"HttpToHttps", "http://a.example/p",
                   "HTTP/1.1 301 Moved Permanently\r\nLocation: https://a.example/\r\n",
                   "https://a.example/p"},
        RepeatCase{"HttpsToHttps", "https://a.example/p",
                   "HTTP/1.1 301 Moved Permanently\r\nLocation: https://b.example:8443/n\r\n",
                   "https://b.example:8443/n"},
        RepeatCase{"HttpsToHttpHostAlone", "https://a.example/p",
                   "HTTP/1.1 301 Moved Permanently\r\nLocation: http://a.example\r\n", ""},
        RepeatCase{"HttpsToHttpWithPath", "https://a.example/p",
                   "HTTP/1.1 301 Moved Permanently\r\nLocation: HTTP://a.example/p\r\n", ""},
        RepeatCase{"HttpsToHttpByNetworkPath", "https://a.example/p",
                   "HTTP/1.1 301 Moved Permanently\r\nLocation: //b.example/p\r\n",
                   "https://b.example/p"},
        RepeatCase{"RelativeStaysOnHttps", "https://a.example/p/q",
                   "HTTP/1.1 301 Moved Permanently\r\nLocation: r\r\n", "https://a.example/p/r"},
        // Two Location lines that differ lead nowhere; the same twice is one.
        RepeatCase{"TwoDifferentLocationLines", "http://a.example/p",
                   "HTTP/1.1 301 Moved Permanently\r\nLocation: /1\r\nlocation: /2\r\n", ""},
        RepeatCase{"SameLocationLineTwice", "http://a.example/p",
                   "HTTP/1.1 301 Moved Permanently\r\nLocation: /1\r\nlocation:  /1 \r\n",
                   "http://a.example/1"},
        RepeatCase{"NoLocationButAnAddress", "http://a.example/p",
                   "HTTP/1.1 301 Moved Permanently\r\nLink: <http://b.example/>\r\n", ""},
        RepeatCase{"Blanks", "http://a.example/p", "     ", ""}));

struct BodyCase {
    const char* name;
    int utf8At;  // 1-based start of "utf-8" in a body of 'x', 0 for none
    const char* rawHeaders;
    bool converted;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class BodyUtf8Test : public testing::TestWithParam<BodyCase> {};

TEST_P(BodyUtf8Test, WindowAndHeaders) {
    // A 600-byte body of 'x' with "utf-8" written at the 1-based position utf8At. The same header
    // text is passed for both header arguments.
    Bytes body(600, 'x');
    if (GetParam().utf8At > 0)
        body.replace(static_cast<std::size_t>(GetParam().utf8At - 1), 5, "utf-8");
    EXPECT_EQ(bodyIsUtf8(body, GetParam().rawHeaders, GetParam().rawHeaders), GetParam().converted);
}

// "utf-8" starting at byte 499 is found but at byte 500 it is not, so only the start of the body
// is searched. A charset in the last Content-Type line decides whenever one is present; that line
// may be lower case, quoted, or have spaces around '='. With no such charset the body search
// decides, and a charset in any other header is ignored.
INSTANTIATE_TEST_SUITE_P(
    Utf8WindowAndHeaders, BodyUtf8Test,
    testing::Values(BodyCase{"AtFirstByte", 1, "HTTP/1.1 200 OK\r\n", true},
                    BodyCase{"AtByte499", 499, "HTTP/1.1 200 OK\r\n", true},
                    BodyCase{"AtByte500", 500, "HTTP/1.1 200 OK\r\n", false},
                    BodyCase{"AtByte500HeaderSaysSo", 500,
                             "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n", true},
                    BodyCase{"NoneAnywhere", 0, "HTTP/1.1 200 OK\r\n", false},
                    BodyCase{"DeclaredGbkWins", 1,
                             "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=GBK\r\n", false},
                    BodyCase{"LastContentTypeLineCounts", 0,
                             "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gbk\r\n"
                             "content-type: text/html;charset = \"UTF-8\"\r\n",
                             true},
                    BodyCase{"ContentTypeWithoutCharset", 1,
                             "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", true},
                    BodyCase{"CharsetInAnotherLine", 1,
                             "HTTP/1.1 200 OK\r\nX-Note: charset=gbk\r\n", true}));

struct MetaCase {
    const char* name;
    // A std::string so that a case can be built from padding plus a tag.
    std::string body;
    const char* charset;
};

void PrintTo(const MetaCase& c, std::ostream* os) { *os << c.name; }

class MetaCharsetTest : public testing::TestWithParam<MetaCase> {};

TEST_P(MetaCharsetTest, FirstMetaThatNamesOne) {
    // The header has no Content-Type, so only meta tags in the body can supply the charset,
    // returned in lower case.
    EXPECT_EQ(declaredCharset(GetParam().body, "HTTP/1.1 200 OK\r\n"), GetParam().charset);
}

// "charset" counts only inside a meta tag, and a meta tag without a value is skipped in favor of
// the next one. Only the first 1024 bytes are read. At offset 1008, "<meta charset=" ends at 1022,
// so "gbk" would need bytes 1022 to 1024 and cannot be completed.
INSTANTIATE_TEST_SUITE_P(
    Pages, MetaCharsetTest,
    testing::Values(MetaCase{"Plain", "<META CHARSET=GB2312>", "gb2312"},
                    MetaCase{"Quoted", "<meta charset = 'utf-8' />", "utf-8"},
                    MetaCase{"HttpEquiv",
                             "<meta name=a content=b><meta http-equiv=\"Content-Type\" "
                             "content=\"text/html; charset=gbk\">",
                             "gbk"},
                    MetaCase{"NotInAMeta", "<form accept-charset=\"utf-8\">", ""},
                    MetaCase{"CharsetWithoutValue", "<meta charset><meta charset=gbk>", "gbk"},
                    MetaCase{"StartsPast1024", std::string(1024, ' ') + "<meta charset=gbk>", ""},
                    MetaCase{"ValueCutAt1024", std::string(1008, ' ') + "<meta charset=gbk>", ""}));

TEST(CharsetFamily, LabelsOfTheEncodingStandard) {
    // Labels are trimmed and compared without regard to case; streaming the label names which one
    // failed.
    for (const char* label : {"utf-8", "UTF8", " unicode-1-1-utf-8 ", "unicode11utf8",
                              "unicode20utf8", "x-unicode20utf8"})
        EXPECT_EQ(charsetFamily(label), CharsetFamily::kUtf8) << label;
    for (const char* label : {"gbk", "GB2312", "x-gbk", "chinese", "csgb2312", "csiso58gb231280",
                              "gb_2312", "gb_2312-80", "iso-ir-58", "gb18030"})
        EXPECT_EQ(charsetFamily(label), CharsetFamily::kGbk) << label;
    // Plain "unicode" and "utf-16" map to little-endian.
    for (const char* label :
         {"UTF-16", "utf-16le", "unicode", "ucs-2", "csunicode", "iso-10646-ucs-2", "unicodefeff"})
        EXPECT_EQ(charsetFamily(label), CharsetFamily::kUtf16Le) << label;
    for (const char* label : {"utf-16be", "unicodeFFFE"})
        EXPECT_EQ(charsetFamily(label), CharsetFamily::kUtf16Be) << label;
    // Near-misses such as "utf_8", "gb-2312", "utf-8;" and "utf16" map to kOther, as do the empty
    // label and labels of other families.
    for (const char* label : {"", "utf-32", "utf_8", "big5", "gb-2312", "utf-8;", "utf16"})
        EXPECT_EQ(charsetFamily(label), CharsetFamily::kOther) << label;
}

TEST(DecodeBody, ConvertsAndEndsAtTheFirstZeroByte) {
    // The expected converted form of the UTF-8 sample text.
    const Text gbk = utf8ToGbk("小说");
    // Upper-case "UTF-8" in the body alone is not enough.
    EXPECT_EQ(decodeBody("UTF-8 小说", "HTTP/1.1 200 OK\r\n"), "UTF-8 小说");
    // The header charset alone is enough, and the whole body is converted.
    EXPECT_EQ(
        decodeBody("UTF-8 小说", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n"),
        "UTF-8 " + gbk);
    // A meta charset in the body also triggers conversion when there are no headers at all.
    EXPECT_EQ(decodeBody("<meta charset=utf-8>小说", ""), "<meta charset=utf-8>" + gbk);
    EXPECT_EQ(decodeBody(Bytes("ab\0cd", 5), ""), "ab");
    // The text stops at the zero byte, so of these 8 bytes only "utf-8" is returned.
    EXPECT_EQ(decodeBody(Bytes("utf-8\0cd", 8), ""), "utf-8");
    // "utf-8" after the zero byte still decides how the bytes before it read.
    EXPECT_EQ(decodeBody(Bytes("小说\0utf-8", 12), ""), gbk);
    EXPECT_EQ(decodeBody(gbk, ""), gbk);  // not UTF-8: bytes untouched
}

}  // namespace
}  // namespace varnel::web
