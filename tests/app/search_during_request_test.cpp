// A search under way keeps the keyword it was started with: paging uses it,
// typing goes on beside it, and Escape ends it at once.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "input_during_request.h"

namespace varnel::test {
namespace {

const Scenario kSearchScenarios[] = {
    {"PagingDuringASearchUsesItsKeyword",
     [](Stage& s) {
         s.openSearch().keywordEdit()->setText(kJi);
         Stage::click(s.search->searchButton());
     },
     [](Stage& s) {
         s.search->keywordEdit()->setText(kHong);
         s.holdNext("search.php");
         Stage::click(s.search->searchButton());
     },
     [](Stage& s) { Stage::click(s.search->nextButton()); },
     [](Stage& s) {
         ASSERT_EQ(s.targets().size(), 3u);
         EXPECT_EQ(s.targets()[2], "/search.php?keywords=" + kHongInAnAddress + "&type=0&page=2");
         EXPECT_EQ(app::programState.searchKeyword, kHongUtf8);
         EXPECT_EQ(s.search->pageLabel()->text(), "2");
     }},
    {"TypingDuringASearchComesAfterItsKeyword", [](Stage& s) { s.openSearch(); },
     [](Stage& s) {
         s.search->keywordEdit()->setText(kHong);
         s.holdNext("search.php");
         Stage::click(s.search->searchButton());
     },
     [](Stage& s) {
         s.search->keywordEdit()->setFocus();
         Stage::type(s.search.get(), "xy");
     },
     [](Stage& s) {
         EXPECT_EQ(s.server.requests().at(0).body, "type=&keywords=" + kHongUtf8);
         EXPECT_EQ(app::programState.searchKeyword, kHongUtf8);
         EXPECT_EQ(s.search->keywordEdit()->text(), kHong + "xy");
     }},
    {"EscapeEndsAHungSearchAtOnce", [](Stage& s) { s.openSearch().keywordEdit()->setText(kHong); },
     [](Stage& s) {
         s.holdNext("search.php");
         Stage::click(s.search->searchButton());
         // The click has returned; the search goes on without it.
         s.messages.emplace_back(s.search->busy() ? "returned while loading" : "waited");
     },
     [](Stage& s) {
         Stage::key(s.search.get(), Qt::Key_Escape);
         s.messages.emplace_back(s.search->busy() ? "still loading" : "ended");
     },
     [](Stage& s) {
         EXPECT_EQ(s.messages, (std::vector<std::string>{"returned while loading", "ended"}));
         EXPECT_FALSE(s.search->isVisible());
         // Cut off, the search leaves its keyword as a failed one does.
         EXPECT_EQ(app::programState.searchKeyword, kHongUtf8);
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, InputDuringRequest, ::testing::ValuesIn(kSearchScenarios),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace varnel::test
