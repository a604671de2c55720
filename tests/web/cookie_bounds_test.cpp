// Which cookies the store keeps when a site passes its bounds, away from
// libcurl: expired ones go first, then the oldest, host by host and in all.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "web/cookie_bounds.h"

namespace varnel::web {
namespace {

// The clock passed to cookiesKept; a cookie counts as expired when its expires equals it.
constexpr std::int64_t kNow = 1'700'000'000;

// A cookie of `host` named `name`; expired at kNow when `expired`.
StoredCookie cookie(const char* host, const char* name, bool expired = false,
                    std::size_t bytes = 4) {
    // A tab-separated cookie-file line of host, subdomain flag, path, secure flag, expiry, name
    // and value; its expiry field stays 0 whatever `expired` says, because only .expires carries
    // the expiry, and key is host, path and name.
    return {.line = std::string(host) + "\tFALSE\t/\tFALSE\t0\t" + name + "\tv",
            .host = host,
            .key = std::string(host) + "\t/\t" + name,
            .expires = expired ? kNow : 0,
            .bytes = bytes};
}

// kept holds indices into oldestFirst of the cookies that survive, in ascending order.
struct KeptCase {
    const char* name;
    std::vector<StoredCookie> oldestFirst;
    std::vector<std::size_t> kept;
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class CookiesKeptTest : public testing::TestWithParam<KeptCase> {};

TEST_P(CookiesKeptTest, ExpiredFirstThenOldest) {
    // Limits of three cookies a host, five in all and ten bytes a cookie. In HostThenAll, host a
    // has four, so its oldest (0) goes; six then remain, so the oldest of all (1) goes, leaving
    // {2,3,4,5,6}. In ExpiredOfAHostGoFirst, the expired index 1 goes instead of the oldest.
    const CookieBounds bounds{.perHost = 3, .total = 5, .bytesEach = 10};
    EXPECT_EQ(cookiesKept(GetParam().oldestFirst, kNow, bounds), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, CookiesKeptTest,
    testing::Values(
        KeptCase{"WithinTheBounds", {cookie("a", "1"), cookie("b", "1")}, {0, 1}},
        KeptCase{"OldestOfAHostGoes",
                 {cookie("a", "1"), cookie("b", "1"), cookie("a", "2"), cookie("a", "3"),
                  cookie("a", "4")},
                 {1, 2, 3, 4}},
        KeptCase{"ExpiredOfAHostGoFirst",
                 {cookie("a", "1"), cookie("a", "2", true), cookie("a", "3"), cookie("a", "4")},
                 {0, 2, 3}},
        // An expired cookie below a bound is libcurl's to drop, not the bound's.
        KeptCase{"ExpiredWithinTheBoundsStay", {cookie("a", "1", true), cookie("b", "1")}, {0, 1}},
        KeptCase{"OldestOfAllGoes",
                 {cookie("a", "1"), cookie("b", "1"), cookie("c", "1"), cookie("a", "2"),
                  cookie("b", "2"), cookie("c", "2")},
                 {1, 2, 3, 4, 5}},
        KeptCase{"ExpiredOfAllGoFirst",
                 {cookie("a", "1"), cookie("b", "1"), cookie("c", "1"), cookie("a", "2"),
                  cookie("b", "2", true), cookie("c", "2", true), cookie("d", "1")},
                 {0, 1, 2, 3, 6}},
        KeptCase{"HostThenAll",
                 {cookie("a", "1"), cookie("a", "2"), cookie("a", "3"), cookie("a", "4"),
                  cookie("b", "1"), cookie("b", "2"), cookie("b", "3")},
                 {2, 3, 4, 5, 6}},
        KeptCase{"OverTheSizeNeverStays",
                 {cookie("a", "1", false, 11), cookie("a", "2", false, 10)},
                 {1}}),
    [](const testing::TestParamInfo<KeptCase>& row) { return std::string(row.param.name); });

// The HttpOnly prefix is stripped, host loses its leading dot and is lowercased, the key keeps the
// dot, and bytes is name plus value, 3 + 3 = 6.
TEST(ReadStoredCookie, FieldsOfALine) {
    const auto read =
        readStoredCookie("#HttpOnly_.A.Example\tTRUE\t/p\tFALSE\t1700000000\tsid\tv=1");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->host, "a.example");
    EXPECT_EQ(read->key, ".a.example\t/p\tsid");
    EXPECT_EQ(read->expires, 1'700'000'000);
    EXPECT_EQ(read->bytes, 6U);
    // A line with no value field reads as nothing.
    EXPECT_FALSE(readStoredCookie("a.example\tFALSE\t/\tFALSE\t0\tsid"));
}

// CookieAges remembers the order in which keys were first seen and reorders later lists by it.
TEST(CookieAges, AReplacedCookieKeepsItsAgeAndAForgottenOneStartsAgain) {
    CookieAges ages;
    const auto names = [](const std::vector<StoredCookie>& cookies) {
        std::vector<std::string> out;
        out.reserve(cookies.size());
        for (const StoredCookie& c : cookies) out.push_back(c.key);
        return out;
    };
    // Records x as older than y.
    ages.oldestFirst({cookie("a", "x"), cookie("a", "y")});
    // libcurl lists a replaced cookie where it likes; it is still as old as the first.
    EXPECT_EQ(names(ages.oldestFirst({cookie("a", "y"), cookie("a", "z"), cookie("a", "x")})),
              (std::vector<std::string>{"a\t/\tx", "a\t/\ty", "a\t/\tz"}));
    // After forget, x is taken as new and sorts after y.
    ages.forget("a\t/\tx");
    EXPECT_EQ(names(ages.oldestFirst({cookie("a", "x"), cookie("a", "y")})),
              (std::vector<std::string>{"a\t/\ty", "a\t/\tx"}));
}

}  // namespace
}  // namespace varnel::web
