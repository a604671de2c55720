// A host name whose lookup hangs: ending the request returns at once, while
// the lookup is still held. The test executable has a getaddrinfo of its own,
// found before the C library's by libcurl's resolver thread: it holds the
// lookup of one chosen name until the test lets it go, and hands every other
// name to the C library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "tests/support/case_name.h"
#include "tests/web/loop_support.h"
#include "web/fetch_page.h"
#include "web/page_client.h"
#include "web/poll_loop.h"

namespace {

using AddressLookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

// The C library's getaddrinfo: the next one after this executable's.
AddressLookup libraryLookup() {
    static const AddressLookup found = [] {
        void* next = dlsym(RTLD_NEXT, "getaddrinfo");
        if (next == nullptr) {
            if (void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD)) {
                next = dlsym(libc, "getaddrinfo");
            }
        }
        return reinterpret_cast<AddressLookup>(next);
    }();
    return found;
}

// The lookup of one name, held inside getaddrinfo until the test lets it go.
struct HeldName {
    std::mutex mutex;
    std::condition_variable changed;
    std::string name;  // "" holds nothing
    bool entered = false;
    bool letGo = false;
    bool left = false;  // the held call has returned
};

HeldName& heldName() {
    static HeldName held;
    return held;
}

}  // namespace

// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-inconsistent-declaration-parameter-name):
// the C library's own name, so that it stands in for it
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
    HeldName& held = heldName();
    {
        std::unique_lock lock(held.mutex);
        if (node != nullptr && !held.name.empty() && held.name == node) {
            held.entered = true;
            held.changed.notify_all();
            held.changed.wait(lock, [&] { return held.letGo; });
            held.left = true;
            held.changed.notify_all();
            return EAI_NONAME;
        }
    }
    const AddressLookup next = libraryLookup();
    return next != nullptr ? next(node, service, hints, result) : EAI_SYSTEM;
}

namespace varnel::web {
namespace {

using namespace std::chrono_literals;

// Holds the lookup of `name` while it lives; when it goes, it lets the lookup
// go and waits until the held call has returned, so no thread of the test's
// is left inside it.
class HeldLookup {
public:
    explicit HeldLookup(std::string name) {
        HeldName& held = heldName();
        const std::lock_guard lock(held.mutex);
        held.name = std::move(name);
        held.entered = held.letGo = held.left = false;
    }
    ~HeldLookup() {
        letGo();
        HeldName& held = heldName();
        std::unique_lock lock(held.mutex);
        // Bounded only so that a broken test ends.
        held.changed.wait_for(lock, 30s, [&] { return !held.entered || held.left; });
        held.name.clear();
    }
    HeldLookup(const HeldLookup&) = delete;
    HeldLookup& operator=(const HeldLookup&) = delete;

    bool entered() const {
        HeldName& held = heldName();
        const std::lock_guard lock(held.mutex);
        return held.entered;
    }
    void letGo() {
        HeldName& held = heldName();
        const std::lock_guard lock(held.mutex);
        held.letGo = true;
        held.changed.notify_all();
    }
    bool wasLetGo() const {
        HeldName& held = heldName();
        const std::lock_guard lock(held.mutex);
        return held.letGo;
    }
};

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
