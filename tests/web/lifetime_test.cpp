// A continuation guarded by its owner's Lifetime: it runs each time it is
// called while the owner lives, and does nothing once the owner has gone or
// revoked it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "web/event_loop.h"

namespace varnel::web {
namespace {

// What it is called with reaches the task as it was handed, a value that can
// only be moved included.
TEST(LifetimeTest, RunsWhileItsOwnerLives) {
    const Lifetime lifetime;
    std::vector<int> got;
    const std::function<void(std::unique_ptr<int>)> continuation =
        lifetime.guard([&got](std::unique_ptr<int> value) { got.push_back(*value); });
    continuation(std::make_unique<int>(7));
    EXPECT_EQ(got, std::vector<int>{7});
}

TEST(LifetimeTest, DoesNothingOnceRevokedOrItsOwnerHasGone) {
    std::vector<std::string> ran;
    std::optional<Lifetime> owner(std::in_place);
    const std::function<void()> revoked = owner->guard([&ran] { ran.emplace_back("revoked"); });
    owner->revoke();
    const std::function<void()> afterRevoke = owner->guard([&ran] { ran.emplace_back("after"); });
    revoked();
    afterRevoke();
    EXPECT_EQ(ran, std::vector<std::string>{"after"});

    owner.reset();
    afterRevoke();
    EXPECT_EQ(ran, std::vector<std::string>{"after"});
}

}  // namespace
}  // namespace varnel::web
