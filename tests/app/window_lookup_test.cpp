// Closing the main window while its first page's host name is still being
// looked up: the window closes at once, the lookup still held (held_lookup.h).
#include <gtest/gtest.h>

#include <thread>

#include "app/main_window.h"
#include "app/site_link.h"
#include "app_fixture.h"
#include "tests/support/held_lookup.h"
#include "tests/web/loop_support.h"

namespace varnel::test {
namespace {

using WindowLookupTest = AppTest;

TEST_F(WindowLookupTest, MainWindowClosesWhileItsFirstPageIsLookedUp) {
    HeldLookup lookup("held.varnel.test");
    app::SiteLink held("http://held.varnel.test:8936/");
    app::MainWindow window(held.catalogue(), context());
    window.start();
    ASSERT_TRUE(waitUntil([&] { return lookup.entered(); }));
    ASSERT_TRUE(window.busy());

    // Should closing wait for the lookup, the lookup is let go after a while,
    // and the test fails: it was let go before the window had closed.
    Gate closed;
    std::thread watchdog([&] {
        if (!closed.await(1)) lookup.letGo();
    });
    window.close();
    const bool heldThroughout = !lookup.wasLetGo();
    closed.raise(1);
    watchdog.join();
    EXPECT_TRUE(heldThroughout) << "closing waited for the lookup";
    EXPECT_FALSE(window.busy());
}

}  // namespace
}  // namespace varnel::test
