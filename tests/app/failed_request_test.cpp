// A load that fails while the user goes on: its message box over its own
// window, the clicks after it handled, a failed result page emptying the
// list, a search cut before its first row told as failed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QTimer>
#include <string>
#include <vector>

#include "input_during_request.h"
#include "text/codepage.h"

namespace varnel::test {
namespace {

const Scenario kFailureScenarios[] = {
    {"ClickAfterAFailureBoxIsHandled",
     [](Stage& s) {
         s.openSearch().keywordEdit()->setText(kHong);
         // The real message box; the user reads it and presses OK.
         s.desktop.realMessageBoxes = true;
         auto* okPresser = new QTimer(s.search.get());
         QObject::connect(okPresser, &QTimer::timeout, [&s] {
             if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                 s.messages.push_back(box->text().toStdString());
                 s.messages.emplace_back(box->parentWidget() == s.search.get() ? "over the search"
                                                                               : "elsewhere");
                 box->accept();
             }
         });
         okPresser->start(20);
     },
     [](Stage& s) {
         s.holdNext("search.php", Answer::kError500);
         Stage::click(s.search->searchButton());
     },
     [](Stage& s) { Stage::click(s.search->nextButton()); },
     [](Stage& s) {
         ASSERT_EQ(s.targets().size(), 2u);
         EXPECT_EQ(s.targets()[1], "/search.php?keywords=" + kHongInAnAddress + "&type=0&page=2");
         EXPECT_EQ(s.messages,
                   (std::vector<std::string>{"搜索：网站返回了错误 500。", "over the search"}));
     }},
    {"FailedResultPageEmptiesTheList",
     [](Stage& s) {
         s.openSearch().keywordEdit()->setText(kJi);
         Stage::click(s.search->searchButton());
     },
     [](Stage& s) {
         s.holdNext("page=2", Answer::kError500);
         Stage::click(s.search->nextButton());
     },
     [](Stage&) {},
     [](Stage& s) {
         EXPECT_EQ(s.search->resultList()->rowCount(), 0);
         EXPECT_EQ(s.search->pageLabel()->text(), "2");
         ASSERT_EQ(s.desktop.messages.size(), 1u);
         EXPECT_EQ(gbkToUtf8(s.desktop.messages[0].text), "搜索结果第 2 页：网站返回了错误 500。");
     }},
    {"SearchCutBeforeItsFirstRowFailed",
     [](Stage& s) {
         s.openSearch().keywordEdit()->setText(kJi);
         Stage::click(s.search->searchButton());
     },
     [](Stage& s) {
         s.search->keywordEdit()->setText(kHong);
         s.holdNext("search.php", Answer::kCutBeforeRows);
         Stage::click(s.search->searchButton());
     },
     [](Stage&) {},
     [](Stage& s) {
         // The rows of the last search stay, and the search is said to have failed.
         EXPECT_EQ(s.search->resultList()->rowCount(), 2);
         ASSERT_EQ(s.desktop.messages.size(), 1u);
         EXPECT_EQ(gbkToUtf8(s.desktop.messages[0].text),
                   "搜索：与网站的连接中断了，什么也没有读到。");
     }},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, InputDuringRequest, ::testing::ValuesIn(kFailureScenarios),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace varnel::test
