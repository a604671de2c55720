// Location values resolved against the page that sent them, away from the
// wire: where they lead off the site's host, and what leads nowhere. The
// cases that stay on the site's host go over the wire in redirects_test.
#include <gtest/gtest.h>

#include <ostream>

#include "web/location.h"

namespace varnel::web {
namespace {

struct LocationCase {
    const char* name;
    const char* value;
    const char* resolved;  // the whole address, fragment included; "" for none
    bool hostAlone;
};

void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }

class ResolveLocationTest : public testing::TestWithParam<LocationCase> {};

TEST_P(ResolveLocationTest, AgainstAPageWithQueryAndFragment) {
    const LocationCase& c = GetParam();
    const Address base{.secure = false, .host = "a.example", .port = 81, .target = "/b/c/d?q#f"};
    const std::optional<ResolvedLocation> resolved = resolveLocation(base, c.value);
    EXPECT_EQ(resolved ? addressText(resolved->address) : "", c.resolved);
    if (resolved) {
        EXPECT_EQ(resolved->hostAlone, c.hostAlone);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ResolveLocationTest,
    testing::Values(
        LocationCase{"Absolute", "HTTPS://B.example/x/../y", "https://b.example/y", false},
        LocationCase{"HostAlone", "http://b.example", "http://b.example/", true},
        LocationCase{"HostAndSlash", "https://b.example:8443/", "https://b.example:8443/", true},
        LocationCase{"HostAndQuery", "http://b.example?x", "http://b.example/?x", false},
        LocationCase{"NetworkPath", "//b.example/x", "http://b.example/x", false},
        LocationCase{"AbsolutePath", "/x/./y/../z?k", "http://a.example:81/x/z?k", false},
        LocationCase{"Sibling", "g", "http://a.example:81/b/c/g", false},
        LocationCase{"Parent", "../g", "http://a.example:81/b/g", false},
        LocationCase{"DotDotAlone", "..", "http://a.example:81/b/", false},
        LocationCase{"EncodedDots", "%2e%2E/g/%2e", "http://a.example:81/b/g/", false},
        LocationCase{"QueryOnly", "?y", "http://a.example:81/b/c/d?y", false},
        LocationCase{"FragmentOnly", "#s", "http://a.example:81/b/c/d?q#s", false},
        LocationCase{"Empty", "", "http://a.example:81/b/c/d?q", false},
        LocationCase{"EachPartItsOwnBytes", "/a b\"<`{'?a b\"<`{'#a b\"<`{'",
                     "http://a.example:81/a%20b%22%3C%60%7B'?a%20b%22%3C`{%27#a%20b%22%3C%60{'",
                     false},
        LocationCase{"BytesFrom0x80AsThemselves", "/\xD6\xD0?\xCE\xC4#\xB1",
                     "http://a.example:81/%D6%D0?%CE%C4#%B1", false},
        // Cases of the URL Standard's own (urltestdata.json, web-platform-tests)
        // that leave the site's host.
        LocationCase{"BackslashesNameAHost", "\\\\x\\hello", "http://x/hello", false},
        LocationCase{"SchemeAndBackslashes", "http:\\\\foo.com\\", "http://foo.com/", true},
        LocationCase{"OtherSchemeNamesAHost", "https:example.com/", "https://example.com/", true},
        LocationCase{"BlanksEncoded", "http://f:21/ b ? d # e ", "http://f:21/%20b%20?%20d%20#%20e",
                     false},
        LocationCase{"PortWithZeros", "http://f:00000000000000000000080/c", "http://f/c", false},
        LocationCase{"PortNotANumber", "http://f:b/c", "", false},
        LocationCase{"BlankPort", "http://f: /c", "", false},
        LocationCase{"PortAboveTheRange", "http://f:999999/c", "", false},
        LocationCase{"OtherScheme", "ftp:/example.com/", "", false},
        LocationCase{"Ipv6Literal", "http://[2001:DB8:0:0::1]:8080/x",
                     "http://[2001:db8::1]:8080/x", false},
        LocationCase{"Ipv6NetworkPath", "//[::1]", "http://[::1]/", false},
        // No address this program connects to.
        LocationCase{"UserAndPassword", "http://user:pass@foo:21/bar", "", false},
        LocationCase{"Ipv6ZoneId", "http://[fe80::1%25eth0]/", "", false},
        LocationCase{"PortZero", "http://f:0/c", "", false},
        LocationCase{"Ipv6PortZero", "//[::1]:00/c", "", false},
        LocationCase{"EncodedHost", "http://%30x7f.1/", "", false},
        LocationCase{"NoHost", "http://?x", "", false}),
    [](const testing::TestParamInfo<LocationCase>& row) { return std::string(row.param.name); });

TEST(ResolveLocation, SchemeAloneFromHttpsNamesNoHost) {
    const Address base{.secure = true, .host = "a.example", .port = 443, .target = "/p"};
    EXPECT_FALSE(resolveLocation(base, "http:"));
    EXPECT_EQ(addressText(resolveLocation(base, "https:")->address), "https://a.example/p");
}

}  // namespace
}  // namespace varnel::web
