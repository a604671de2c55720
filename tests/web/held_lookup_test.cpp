// A host name whose lookup hangs (held_lookup.h): ending the request returns
// at once, while the lookup is still held.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

#include "tests/support/case_name.h"
#include "tests/support/held_lookup.h"
#include "tests/web/loop_support.h"
#include "web/fetch_page.h"
#include "web/page_client.h"
#include "web/poll_loop.h"

namespace varnel::web {
namespace {

using namespace std::chrono_literals;
using test::HeldLookup;

// What the test does to end the request, its lookup held.
struct EndingCase {
    const char* name;
    std::function<void(std::unique_ptr<PageClient>& client, PageClient::RequestId id,
                       const test::TestClock& clock, PollLoop& loop,
                       const std::optional<FetchResult>& result)>
        end;
    bool reported;  // the request reports its end (the slow-transfer rule); else it never does
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class HeldLookupTest : public testing::TestWithParam<EndingCase> {};

TEST_P(HeldLookupTest, EndsWhileTheLookupHangs) {
    const EndingCase& c = GetParam();
    HeldLookup lookup("held.varnel.test");
    const test::TestClock clock;
    PollLoop loop;
    auto client = std::make_unique<PageClient>(loop, clock.source());
    std::optional<FetchResult> result;
    const PageClient::RequestId id =
        client->start({.url = "http://held.varnel.test:8936/"},
                      [&](const FetchResult& answer, const FetchRequest&) { result = answer; });
    // The lookup starts on a turn of the loop; the client looks at its limits
    // on every turn, so the loop does not sleep long in between.
    loop.runUntil([&] { return lookup.entered(); });
    ASSERT_TRUE(lookup.entered());

    // Should the ending wait for the lookup, the lookup is let go after a
    // while, and the test fails: it was let go before the ending returned.
    test::Gate returned;
    std::thread watchdog([&] {
        if (!returned.await(1)) lookup.letGo();
    });
    c.end(client, id, clock, loop, result);
    const bool heldThroughout = !lookup.wasLetGo();
    returned.raise(1);
    watchdog.join();
    EXPECT_TRUE(heldThroughout) << "the ending waited for the lookup";

    ASSERT_EQ(result.has_value(), c.reported);
    if (result) {
        // No request went out: the site could not be reached in time.
        EXPECT_EQ(result->outcome, Outcome::kCannotConnect);
        EXPECT_EQ(result->status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, HeldLookupTest,
    testing::Values(EndingCase{"Cancel",
                               [](auto& client, auto id, const auto&, auto&, const auto&) {
                                   client->cancel(id);
                               },
                               false},
                    EndingCase{
                        "ClientGoes",
                        [](auto& client, auto, const auto&, auto&, const auto&) { client.reset(); },
                        false},
                    // 30 s without a byte: the client takes the request off at its next
                    // look, and reports its end on a later turn.
                    EndingCase{"SlowTransferRule",
                               [](auto&, auto, const test::TestClock& clock, PollLoop& loop,
                                  const std::optional<FetchResult>& result) {
                                   clock.advance(30s + 1ms);
                                   loop.runUntil([&] { return result.has_value(); });
                               },
                               true}),
    test::caseName<EndingCase>);

}  // namespace
}  // namespace varnel::web
