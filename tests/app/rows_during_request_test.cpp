// A row acted on during a load is the row the user saw: a double click or
// the menu opens its novel, even once the next page has replaced it.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <string>
#include <vector>

#include "input_during_request.h"
#include "tests/support/page_site.h"

namespace varnel::test {
namespace {

const Scenario kRowScenarios[] = {
    // The row was still shown when it was double-clicked: it opens, and the
    // page that was loading comes in after.
    {"DoubleClickOnARowThatWentAway", [](Stage& s) { s.openMain(); },
     [](Stage& s) {
         s.holdNext("page=2");
         Stage::click(s.main->nextButton());
     },
     [](Stage& s) {
         Stage::doubleClick(s.main->novelList(), Stage::rowPoint(s.main->novelList(), 0));
     },
     [](Stage& s) {
         EXPECT_EQ(s.opened, std::vector<Text>{s.base() + "book/p1_1"});
         EXPECT_EQ(s.main->novelList()->rowCount(), 3);
         EXPECT_EQ(s.main->novelList()->address(0), s.base() + "book/p2.html_1");
     }},
    // The menu opens on the row the user saw; once the next page has replaced
    // the rows, "访问网址" still opens that row's novel.
    {"RightClickOnARowThatWentAway", [](Stage& s) { s.openMain(); },
     [](Stage& s) {
         s.holdNext("page=2");
         Stage::click(s.main->nextButton());
     },
     [](Stage& s) {
         Stage::click(s.main->novelList(), Stage::rowPoint(s.main->novelList(), 0),
                      Qt::RightButton);
         s.messages.emplace_back(s.main->menu()->isVisible() ? "menu" : "no menu");
     },
     [](Stage& s) {
         EXPECT_EQ(s.messages, std::vector<std::string>{"menu"});
         EXPECT_EQ(s.main->novelList()->address(0), s.base() + "book/p2.html_1");
         s.main->visitAction()->trigger();
         s.main->menu()->hide();
         EXPECT_EQ(s.opened, std::vector<Text>{s.base() + "book/p1_1"});
     }},
    {"DoubleClickOnARowStillShown",
     [](Stage& s) {
         s.openSearch().keywordEdit()->setText(kJi);
         Stage::click(s.search->searchButton());
     },
     [](Stage& s) {
         // Nothing found: the rows of the last search stay.
         s.search->keywordEdit()->setText(kHong);
         s.holdNext("search.php", Answer::kNoRows);
         Stage::click(s.search->searchButton());
     },
     [](Stage& s) {
         Stage::doubleClick(s.search->resultList(), Stage::rowPoint(s.search->resultList(), 1));
     },
     [](Stage& s) {
         EXPECT_EQ(s.opened, std::vector<Text>{s.base() + "book/k" + hexOf(kJiUtf8) + "_2"});
     }},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, InputDuringRequest, ::testing::ValuesIn(kRowScenarios),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace varnel::test
