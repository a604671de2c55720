// What the user does while a page request stalls is resolved as it happens:
// the button pressed and the counters it moves, the row under the pointer,
// the keyword in the box. A load waits for the one before it, one that loads
// nothing acts at once, and Escape cancels at once. Each scenario holds one
// request on the site until the user's input has been sent, as the window
// system sends it; the *_during_request_test files hold the scenarios.
#include <gtest/gtest.h>

#include <chrono>

#include "input_during_request.h"
#include "web/fetch_page.h"

namespace varnel::test {
namespace {

using namespace std::chrono_literals;

TEST_P(InputDuringRequest, BecomesAnActionAsItHappens) {
    const Scenario& s = GetParam();
    // A scenario that is never answered ends at the latest here.
    stage.connect(s.neverAnswered ? std::chrono::milliseconds(4s)
                                  : web::FetchLimits{}.totalTimeout);
    s.before(stage);
    stage.settle();
    s.start(stage);
    stage.awaitHold();
    s.during(stage);
    if (!s.neverAnswered) stage.release();
    stage.settle();
    s.check(stage);
}

}  // namespace
}  // namespace varnel::test
