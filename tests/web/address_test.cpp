/*
 * Drives readAddress over a table of URLs and checks that each is either read into a secure flag,
 * a lower-case host, a port and a target, or refused. Each ReadCase row holds the name gtest
 * prints and the fields expected. unreadable builds the rows that expect no address at all. A last
 * test builds text back from an Address with hostAndPort and addressText.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "web/address.h"

namespace varnel::web {
namespace {

// host and target are compared as text, port as the number after any default is filled in.
struct ReadCase {
    const char* name;
    const char* url;
    bool readable;
    bool secure;
    const char* host;
    int port;
    const char* target;
};

// Makes gtest show a failing row by its name rather than as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// The fields after readable are never compared, because OneReading returns as soon as no address
// comes back.
ReadCase unreadable(const char* name, const char* url) {
    return {name, url, false, false, "", 0, ""};
}

class ReadAddressTest : public testing::TestWithParam<ReadCase> {};

// ASSERT_EQ ends the test when presence differs, so the dereferences below never reach an empty
// optional.
TEST_P(ReadAddressTest, OneReading) {
    const ReadCase& c = GetParam();
    const std::optional<Address> address = readAddress(c.url);
    ASSERT_EQ(address.has_value(), c.readable);
    if (!address) return;
    EXPECT_EQ(address->secure, c.secure);
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(address->target, c.target);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ReadAddressTest,
    testing::Values(
        ReadCase{"Site", "http://127.0.0.1:8936/click_top.php?1&page=2.html", true, false,
                 "127.0.0.1", 8936, "/click_top.php?1&page=2.html"},
        ReadCase{"SchemeAndHostInAnyCase", "HTTPS://A.Example/Keep/Case", true, true, "a.example",
                 443, "/Keep/Case"},
        ReadCase{"NoTarget", "http://a.example", true, false, "a.example", 80, "/"},
        ReadCase{"NoScheme", "a.example:81/x#f", true, false, "a.example", 81, "/x#f"},
        ReadCase{"PortZero", "http://a.example:0/p", true, false, "a.example", 80, "/p"},
        ReadCase{"EmptyPort", "https://a.example:/p", true, true, "a.example", 443, "/p"},
        ReadCase{"LeadingZeros", "http://a.example:00081/", true, false, "a.example", 81, "/"},
        ReadCase{"HighestPort", "http://a.example:65535/", true, false, "a.example", 65535, "/"},
        ReadCase{"SchemeLaterIsPartOfTheTarget", "a.example/?u=http://b.example/", true, false,
                 "a.example", 80, "/?u=http://b.example/"},
        ReadCase{"HttpsPrefixWithoutScheme", "httpsfoo.example/", true, false, "httpsfoo.example",
                 80, "/"},
        // A host that ends in a number is an IPv4 address, read as browsers
        // read one and named in dotted form.
        ReadCase{"DecimalNumber", "http://2130706433/p", true, false, "127.0.0.1", 80, "/p"},
        ReadCase{"HexParts", "http://0x7F.0x0.0X0.0x1:81/", true, false, "127.0.0.1", 81, "/"},
        ReadCase{"OctalParts", "http://0300.0250.01.1/", true, false, "192.168.1.1", 80, "/"},
        ReadCase{"ThreeParts", "http://10.1.258/", true, false, "10.1.1.2", 80, "/"},
        ReadCase{"TwoParts", "http://10.65537/", true, false, "10.1.0.1", 80, "/"},
        ReadCase{"FinalDot", "http://127.0.0.1./", true, false, "127.0.0.1", 80, "/"},
        ReadCase{"NumberInsideAName", "http://0x7f.example/", true, false, "0x7f.example", 80, "/"},
        unreadable("PartBeyondAByte", "http://127.0.0.256/"),
        unreadable("LastPartBeyondItsBytes", "http://10.16777216/"),
        unreadable("NumberBeyondFourBytes", "http://4294967296/"),
        unreadable("FiveParts", "http://1.2.3.4.5/"), unreadable("EmptyPart", "http://127..1/"),
        unreadable("NotOctal", "http://08.0.0.1/"),
        unreadable("NameEndingInANumber", "http://a.example.1/"),
        unreadable("NameEndingInHex", "http://a.0x1f/"),
        unreadable("PortAboveTheRange", "http://a.example:65536/"),
        unreadable("PortBeyondAnInteger", "http://a.example:4294967376/"),
        unreadable("SignedPort", "http://a.example:+80/"),
        unreadable("BlankAfterThePort", "http://a.example:80 /"),
        unreadable("LineBreakInTheAuthority", "http://a.example:80\r\nX: y/"),
        unreadable("UserBeforeAnAt", "http://a.example:80@b.example/"),
        unreadable("TwoColons", "http://a.example:80:81/"),
        unreadable("QueryWithoutPath", "http://a.example?x=1"),
        unreadable("PercentInTheHost", "http://a%2Eexample/"),
        // An IPv6 address keeps its brackets, in the URL Standard's one
        // spelling: lower case, the first longest run of zero pieces as "::".
        ReadCase{"Ipv6Literal", "http://[::1]:8936/p", true, false, "[::1]", 8936, "/p"},
        ReadCase{"Ipv6ZerosCompressed", "https://[0:0:0::1]", true, true, "[::1]", 443, "/"},
        ReadCase{"Ipv6UpperCaseAndLeadingZeros", "http://[2001:0DB8::00A0]:/", true, false,
                 "[2001:db8::a0]", 80, "/"},
        ReadCase{"Ipv6FirstLongestRun", "http://[1:0:0:2:0:0:3:4]/", true, false, "[1::2:0:0:3:4]",
                 80, "/"},
        ReadCase{"Ipv6LoneZeroPieceStays", "http://[1:2:3:4:5:6:0:8]/", true, false,
                 "[1:2:3:4:5:6:0:8]", 80, "/"},
        ReadCase{"Ipv6EndingInIpv4", "http://[::FFFF:127.0.0.1]:81/", true, false,
                 "[::ffff:7f00:1]", 81, "/"},
        ReadCase{"Ipv6AllZeros", "http://[0:0:0:0:0:0:0:0]/", true, false, "[::]", 80, "/"},
        unreadable("Ipv6ZoneId", "http://[fe80::1%25eth0]/"),
        unreadable("Ipv6RawZoneId", "http://[fe80::1%eth0]/"),
        unreadable("Ipv6Unclosed", "http://[::1/"),
        unreadable("Ipv6ByteAfterTheBracket", "http://[::1]x:80/"),
        unreadable("Ipv6NinePieces", "http://[1:2:3:4:5:6:7:8:9]/"),
        unreadable("Ipv6TwoRuns", "http://[1::2::3]/"),
        unreadable("Ipv6FivePieceDigits", "http://[12345::1]/"),
        unreadable("Ipv6ShortIpv4", "http://[::1.2.3]/"),
        unreadable("Ipv6Ipv4LeadingZero", "http://[::1.2.3.04]/"),
        unreadable("Ipv6Empty", "http://[]/"), unreadable("Ipv6Future", "http://[v1.x]/"),
        unreadable("Ipv6UserBefore", "http://u@[::1]/"),
        unreadable("BracketsAroundAName", "http://[a.example]/"),
        unreadable("OtherScheme", "ftp://a.example/"), unreadable("NoHost", "http:///p"),
        unreadable("Empty", "")));

// The port is left out only when it equals the scheme's default: 80 under http is dropped, while
// 80 under https is kept as ":80". The designated initializers must follow the declaration order
// of Address's members.
TEST(HostAndPort, PortOnlyOffTheSchemesOwn) {
    EXPECT_EQ(hostAndPort({.secure = false, .host = "a.example", .port = 80}), "a.example");
    EXPECT_EQ(hostAndPort({.secure = true, .host = "a.example", .port = 80}), "a.example:80");
    EXPECT_EQ(addressText({.secure = true, .host = "a.example", .port = 443, .target = "/p?q"}),
              "https://a.example/p?q");
}

}  // namespace
}  // namespace varnel::web
