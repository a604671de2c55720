// Lists loaded through the Catalogue without waiting, on a client and a poll()
// loop that the test turns itself: what reaches the list, in what order, when
// `done` runs, and what destroying a load ends.
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/list_recorder.h"
#include "tests/support/loopback_server.h"
#include "tests/support/page_site.h"
#include "text/codepage.h"
#include "web/page_client.h"
#include "web/poll_loop.h"

namespace varnel::catalogue {
namespace {

using namespace std::chrono_literals;
using Recorder = test::ListRecorder;
using Call = Recorder::Call;

// A count the server's thread raises and the test waits on.
class Gate {
public:
    void raise(int to) {
        {
            const std::lock_guard lock(mutex_);
            value_ = std::max(value_, to);
        }
        changed_.notify_all();
    }
    int value() const {
        const std::lock_guard lock(mutex_);
        return value_;
    }
    bool awaitUntil(int at, std::chrono::steady_clock::time_point giveUp) {
        std::unique_lock lock(mutex_);
        return changed_.wait_until(lock, giveUp, [&] { return value_ >= at; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int value_ = 0;
};

// A catalogue of the site at `base` on a client and loop of the test's own.
struct Driver {
    explicit Driver(const Text& base, FetchPolicy policy = {})
        : catalogue(Site(base), client, loop, std::move(policy)) {}

    // Turns the loop until every task posted so far has run.
    void drain() {
        bool reached = false;
        loop.post([&reached] { reached = true; });
        loop.runUntil([&reached] { return reached; });
    }

    web::PollLoop loop;
    web::PageClient client{loop};
    Catalogue catalogue;
};

// Rows with cells near the 1 KB a cell shows: each takes a while to match, so
// the page takes many slices to cut on any machine (tens of them here).
constexpr int kLongPageRows = 400;

Text longRankingPage(const Text& base) {
    std::vector<test::RankingRow> list;
    for (int i = 1; i <= kLongPageRows; ++i) {
        const Text k = toText(i);
        const Text filler(900, 'x');
        list.push_back({"book/" + k, "T" + k + filler, "book/" + k + "/c", "C" + k + filler,
                        "D" + k + filler, "A" + k, "12-13"});
    }
    return test::rankingPageText(base, list);
}

TEST(CatalogueLoad, LongPageComesInBatchesWithTheLoopTurningBetween) {
    test::PageSite site;
    const Text page = longRankingPage(site.base());
    site.setPages([&page](const test::RecordedRequest&) { return Text(page); });
    Driver driver(site.base(), {.limits = {.maxBodyBytes = 16 << 20}});

    Recorder list;
    list.rows = {{"old row"}};
    // A task posted after each batch counts the turns the loop took.
    int turns = 0;
    std::vector<int> turnsAtBatch;
    list.afterBatch = [&](Recorder&) {
        turnsAtBatch.push_back(turns);
        driver.loop.post([&turns] { ++turns; });
    };
    int done = 0;
    std::size_t callsAtDone = 0;
    const std::unique_ptr<ListLoad> load =
        driver.catalogue.load(rankingPage(site.base() + "click_top.php?1&page=1"), list, [&] {
            ++done;
            callsAtDone = list.calls.size();
        });
    EXPECT_TRUE(list.calls.empty());  // nothing before the loop turns

    driver.loop.runUntil([&done] { return done > 0; });
    driver.drain();
    ASSERT_EQ(done, 1);
    EXPECT_EQ(callsAtDone, list.calls.size());  // after the last batch, nothing after it

    Recorder whole;
    const Site address(site.base());
    RowCut(Answer{.page = page, .failure = std::nullopt}, address, Layout::kRanking,
           WhenEmpty::kClearList, whole)
        .cutAll();
    ASSERT_EQ(whole.rows.size(), std::size_t{kLongPageRows});
    EXPECT_TRUE(list.rows == whole.rows);  // no row lost or doubled where slices meet
    ASSERT_GE(list.batches.size(), 2u);
    // The task posted after each batch ran before the next.
    EXPECT_TRUE(std::is_sorted(turnsAtBatch.begin(), turnsAtBatch.end(), std::less_equal<>()))
        << "a batch came without a turn of the loop before it";
    ASSERT_FALSE(list.calls.empty());
    EXPECT_EQ(list.calls.front(), Call::kClear);
    EXPECT_EQ(std::count(list.calls.begin(), list.calls.end(), Call::kRows),
              static_cast<std::ptrdiff_t>(list.batches.size()));
    EXPECT_EQ(list.calls.size(), list.batches.size() + 1);
}

TEST(CatalogueLoad, DestroyedBetweenSlicesCutsNoMore) {
    test::PageSite site;
    const Text page = longRankingPage(site.base());
    site.setPages([&page](const test::RecordedRequest&) { return Text(page); });
    Driver driver(site.base(), {.limits = {.maxBodyBytes = 16 << 20}});

    Recorder list;
    bool doneRan = false;
    bool destroyed = false;
    std::unique_ptr<ListLoad> load;
    // The load goes on a turn of the loop after its first batch, before the next slice.
    list.afterBatch = [&](Recorder&) {
        driver.loop.post([&] {
            load.reset();
            destroyed = true;
        });
    };
    load = driver.catalogue.load(rankingPage(site.base() + "click_top.php?1&page=1"), list,
                                 [&doneRan] { doneRan = true; });
    driver.loop.runUntil([&] { return destroyed || doneRan; });
    ASSERT_TRUE(destroyed) << "the page was cut in one slice";
    driver.drain();
    EXPECT_EQ(list.batches.size(), 1u);
    EXPECT_EQ(list.calls, (std::vector<Call>{Call::kClear, Call::kRows}));
    EXPECT_FALSE(doneRan);
}

// The load goes while its request waits on a site that stalls or trickles:
// the connection closes there, and neither the list nor `done` hears more.
TEST(CatalogueLoad, DestroyedWhileTheRequestWaitsEndsIt) {
    for (const bool trickle : {false, true}) {
        SCOPED_TRACE(trickle ? "trickles" : "stalls");
        Gate asked;      // the server has the request: 1, and a byte sent for each after
        Gate sawClosed;  // the server saw the client close the connection
        test::LoopbackServer server([&](const test::RecordedRequest&, test::Reply& reply) {
            if (!reply.send(test::gbkPageHead("HTTP/1.1 200 OK", 100000))) return;
            asked.raise(1);
            if (!trickle) {
                if (reply.awaitClose()) sawClosed.raise(1);
                return;
            }
            // A byte now and then until a send finds the connection closed.
            for (int sent = 1; reply.send("x"); reply.stall(20ms)) asked.raise(++sent);
            sawClosed.raise(1);
        });
        // Only the end of the load may close the connection: the slow-transfer
        // rule and the total bound are far off.
        Driver driver(server.base() + "/",
                      {.limits = {.slowWindow = 10min, .totalTimeout = 10min}});
        Recorder list;
        bool doneRan = false;
        std::unique_ptr<ListLoad> load =
            driver.catalogue.load(rankingPage(server.base() + "/click_top.php?1&page=1"), list,
                                  [&doneRan] { doneRan = true; });
        const int waitFor = trickle ? 4 : 1;  // a few bytes have come, or none
        const auto giveUp = std::chrono::steady_clock::now() + 30s;  // only so a broken test ends
        driver.loop.runUntil(
            [&] { return asked.value() >= waitFor || std::chrono::steady_clock::now() > giveUp; });
        ASSERT_GE(asked.value(), waitFor);

        load.reset();
        driver.loop.runUntil(
            [&] { return sawClosed.value() > 0 || std::chrono::steady_clock::now() > giveUp; });
        EXPECT_TRUE(sawClosed.awaitUntil(1, giveUp));
        driver.drain();
        EXPECT_TRUE(list.calls.empty());
        EXPECT_FALSE(doneRan);
        EXPECT_EQ(server.requestCount(), 1u);
    }
}

// `done` runs once, after the last thing the list is told, whatever the end;
// the caller may destroy the load from it. The catalogue's policy bounds the
// request.
struct EndCase {
    const char* name;
    bool search;              // the search form, whose answer keeps the old rows
    bool listening;           // a site answers
    std::size_t maxBody;      // the body bound, when not the program's
    std::vector<Call> calls;  // what the list is told, `done` after the last
    std::size_t rows;         // rows in the list afterwards
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

// The calls with each run of batches as one: how many batches a page takes
// depends on how fast the machine cuts it.
std::vector<Call> withBatchesJoined(std::vector<Call> calls) {
    calls.erase(std::unique(calls.begin(), calls.end(),
                            [](Call a, Call b) { return a == Call::kRows && b == Call::kRows; }),
                calls.end());
    return calls;
}

class LoadEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(LoadEnd, DoneRunsOnceAfterTheLastWord) {
    const EndCase& c = GetParam();
    test::PageSite site;
    site.setPages([rowsBase = site.base()](const test::RecordedRequest& request) -> Text {
        if (request.method == "POST") return "<html>no rows</html>";
        return test::rankingPageText(rowsBase, test::rankingRows("r", 3));
    });
    const Text base = c.listening
                          ? site.base()
                          : "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/";
    FetchPolicy policy;
    if (c.maxBody > 0) policy.limits.maxBodyBytes = c.maxBody;
    Driver driver(base, policy);
    const Site& address = driver.catalogue.site();

    Recorder list;
    list.rows = {{"old row"}};
    int done = 0;
    std::size_t callsAtDone = 0;
    std::unique_ptr<ListLoad> load;
    load = driver.catalogue.load(
        c.search ? searchForm(address, "abc") : rankingPage(address.rankingPageAddress(2)), list,
        [&] {
            ++done;
            callsAtDone = list.calls.size();
            load.reset();  // as a window does when its load has ended
        });
    driver.loop.runUntil([&done] { return done > 0; });
    driver.drain();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(load, nullptr);
    // However many batches the rows took.
    EXPECT_EQ(withBatchesJoined(list.calls), c.calls);
    EXPECT_EQ(callsAtDone, list.calls.size());
    EXPECT_EQ(list.rows.size(), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, LoadEnd,
    ::testing::Values(EndCase{"WholePage", false, true, 0, {Call::kClear, Call::kRows}, 3},
                      EndCase{"NobodyListens", false, false, 0, {Call::kClear, Call::kFailure}, 0},
                      EndCase{"SearchWithoutRows", true, true, 0, {Call::kMessage}, 1},
                      // Two rows and a half fit under the catalogue's bound.
                      EndCase{"PastThePolicysSizeBound",
                              false,
                              true,
                              900,
                              {Call::kClear, Call::kRows, Call::kFailure},
                              2}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace varnel::catalogue
