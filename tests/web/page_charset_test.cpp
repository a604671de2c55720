// A page's charset, from its header or its meta line: the caller gets its
// text in code page 936 either way.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/web/fetch_fixture.h"
#include "text/codepage.h"
#include "web/fetch_page.h"

namespace varnel::web {
namespace {

using test::FetchPageTest;
using test::httpResponse;

TEST_F(FetchPageTest, Utf8PageIsConvertedAndZeroByteEndsTheText) {
    server.script(
        {httpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=UTF-8"}, "<p>小说</p>"),
         httpResponse("HTTP/1.1 200 OK", {}, Bytes("ab\0cd", 5))});
    EXPECT_EQ(fetchPage(url("/u")), "<p>" + utf8ToGbk("小说") + "</p>");
    EXPECT_EQ(fetchPage(url("/z")), "ab");
}

struct CharsetCase {
    const char* name;
    const char* contentType;       // "" for no Content-Type line
    std::string before;            // what comes before the Chinese text of the page
    bool utf8Page;                 // the page's text is UTF-8 (else code page 936)
    bool oversizedBlock = false;   // a long line before Content-Type: the raw block reads as blanks
    bool utf8InTheHeaders = true;  // "utf-8" in a header line for no reason
};

void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.name; }

class DeclaredCharsetTest : public FetchPageTest,
                            public testing::WithParamInterface<CharsetCase> {};

// Either way the caller gets the text in code page 936.
TEST_P(DeclaredCharsetTest, PageReadsInCodePage936) {
    const CharsetCase& c = GetParam();
    const std::string title = "小说";
    std::vector<std::string> headers;
    if (c.oversizedBlock)
        headers.push_back("Content-Security-Policy: default-src " + std::string(5000, 'a'));
    if (*c.contentType != '\0') headers.emplace_back(c.contentType);
    if (c.utf8InTheHeaders) headers.emplace_back("Set-Cookie: enc=utf-8");
    server.script({httpResponse("HTTP/1.1 200 OK", headers,
                                c.before + (c.utf8Page ? title : utf8ToGbk(title)))});
    EXPECT_EQ(fetchPage(url("/")), c.before + utf8ToGbk(title));
}

const std::string kUtf8Link = "<a href=\"s.php?ie=utf-8\">";
const std::string kPadding(600, ' ');

INSTANTIATE_TEST_SUITE_P(
    Declarations, DeclaredCharsetTest,
    testing::Values(
        CharsetCase{"HeaderGbk", "Content-Type: text/html; charset=GBK", kUtf8Link, false},
        CharsetCase{"HeaderGb2312Quoted", "Content-Type: text/html; charset=\"gb2312\"", kUtf8Link,
                    false},
        CharsetCase{"MetaGb18030", "Content-Type: text/html", "<meta charset=GB18030>" + kUtf8Link,
                    false},
        CharsetCase{"MetaHttpEquivGbk", "",
                    "<form accept-charset=\"utf-8\"><meta http-equiv=\"Content-Type\" "
                    "content=\"text/html; charset=gbk\">",
                    false},
        CharsetCase{"HeaderUtf8OverMetaGbk", "Content-Type: text/html; charset=utf-8",
                    "<meta charset=\"gbk\">", true},
        CharsetCase{"MetaUtf8PastTheUtf8Window", "", kPadding + "<meta charset='UTF-8'>", true},
        CharsetCase{"MetaPast1024BytesIsNotRead", "",
                    "utf-8" + std::string(1100, ' ') + "<meta charset=gbk>", true},
        CharsetCase{"OtherCharsetFallsBackToTheTest", "Content-Type: text/html; charset=big5",
                    kUtf8Link, true},
        // The labels the Encoding Standard gives UTF-8 and GBK, in any case, blanks
        // around; no "utf-8" elsewhere in a page that declares UTF-8 by another label.
        CharsetCase{"HeaderUtf8WithoutDash", "Content-Type: text/html; charset=utf8", "", true,
                    false, false},
        CharsetCase{"HeaderUnicode11Utf8", "Content-Type: text/html; charset=Unicode-1-1-UTF-8", "",
                    true, false, false},
        CharsetCase{"HeaderXGbk", "Content-Type: text/html; charset=x-gbk", kUtf8Link, false},
        CharsetCase{"HeaderChinese", "Content-Type: text/html; charset=\" chinese \"", kUtf8Link,
                    false},
        CharsetCase{"MetaCsgb2312", "", "<meta charset=csGB2312>" + kUtf8Link, false},
        CharsetCase{"MetaIsoIr58", "", "<meta charset=iso-ir-58>" + kUtf8Link, false},
        CharsetCase{"MetaGb231280", "", "<meta charset=GB_2312-80>" + kUtf8Link, false},
        CharsetCase{"MetaUnicode20Utf8", "", kPadding + "<meta charset=unicode20utf8>", true, false,
                    false},
        // The charset is read from the header lines themselves, whatever the raw block's bound.
        CharsetCase{"Utf8InAnOversizedBlock", "Content-Type: text/html; charset=utf-8", "", true,
                    true},
        CharsetCase{"GbkInAnOversizedBlock", "Content-Type: text/html; charset=gbk", kUtf8Link,
                    false, true}));

// Only a character that marks follow is composed with them; the rest of the
// page keeps its characters (a compatibility ideograph keeps its own code).
TEST_F(FetchPageTest, Utf8PageComposesEachCharacterWithItsMarks) {
    const std::string page = "<p>\xEF\xA8\x8C</p><p>\xE3\x81\x8B\xE3\x82\x99 e\xCC\x81</p>";
    server.script(
        {httpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"}, page)});
    EXPECT_EQ(fetchPage(url("/")), "<p>\xFE\x40</p><p>\xA4\xAC \xA8\xA6</p>");
}

}  // namespace
}  // namespace varnel::web
