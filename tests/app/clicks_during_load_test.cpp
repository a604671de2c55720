// Clicks and keys made while a page loads give what the same input gives on a
// site that answers at once: the same requests in the same order, the same
// counters, page label, buttons, list and keyword. Each sequence runs twice:
// once on a site that answers each page before the next input, and once on a
// site that holds every page until the whole sequence has been made.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/list_view.h"
#include "app/main_window.h"
#include "app/program_state.h"
#include "app/search_window.h"
#include "app/site_link.h"
#include "app_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_desktop.h"
#include "tests/support/page_site.h"

namespace varnel::test {
namespace {

enum class Site { kAnswersAtOnce, kHoldsUntilAllInput };

// A site whose rows name the request they answer, and that holds every
// request while it is closed.
class HoldingSite {
public:
    HoldingSite() {
        site.setPages([this](const RecordedRequest& request) {
            if (!open_) {
                ++held_;
                while (!open_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                --held_;
            }
            const Text tag = hexOf(request.target + request.body);
            if (request.target.rfind("/search.php", 0) == 0)
                return searchPageText(site.base(), searchRows(tag, 2));
            return rankingPageText(site.base(), rankingRows(tag, 3));
        });
    }
    ~HoldingSite() { open_ = true; }
    HoldingSite(const HoldingSite&) = delete;
    HoldingSite& operator=(const HoldingSite&) = delete;

    void close() { open_ = false; }
    void open() { open_ = true; }
    bool holding() const { return held_ > 0; }

    PageSite site;

private:
    std::atomic<bool> open_{true};
    std::atomic<int> held_{0};
};

// One input, as a short word:
//   N, P: "下一页", "上一页" clicked; H, L: "小说排行榜", "最新更新" clicked;
//   S: "搜索小说" clicked; F: "返回第一页" chosen;
//   Box:TEXT: the keyword box holds TEXT;
//   Row: the list's first row clicked, which makes it the current row;
//   Focus:N, Focus:P, Focus:Box: Tab brings the focus there;
//   Enter: Return pressed and let go, where the focus is;
//   Press, Repeat, Release: Return pressed, repeated as a held key, let go.
struct ClickCase {
    const char* name;
    bool search;  // the search window, else the main window
    // Input before the sequence, on a site that answers at once; without it,
    // the main window's sequence comes while its first page loads.
    std::vector<std::string> before;
    std::vector<std::string> input;
    // What the site is asked, past what `before` asked.
    std::vector<std::string> targets;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

// The program's state and what the user sees, a line each, to compare.
using Outcome = std::vector<std::string>;

class Sequence {
public:
    explicit Sequence(const ClickCase& c) : case_(c) {}

    Outcome go(Site site) {
        app::programState = {};
        if (case_.search) {
            search_ = std::make_unique<app::SearchWindow>(link_.catalogue(), desktop_);
            window_ = search_.get();
            search_->show();
        } else {
            main_ = std::make_unique<app::MainWindow>(link_.catalogue(),
                                                      app::MainWindowContext{desktop_, skin_});
            window_ = main_.get();
            // Without input before, the input comes while the first page loads.
            if (case_.before.empty() && site == Site::kHoldsUntilAllInput) sitePages_.close();
            main_->start();
        }
        window_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_));
        if (site == Site::kAnswersAtOnce || !case_.before.empty()) {
            EXPECT_TRUE(settled());
        }
        for (const std::string& step : case_.before) {
            act(step);
            EXPECT_TRUE(settled());
        }
        const std::size_t asked = case_.before.empty() ? 0 : sitePages_.site.requests().size();
        if (site == Site::kHoldsUntilAllInput) sitePages_.close();
        for (const std::string& step : case_.input) {
            act(step);
            if (site == Site::kAnswersAtOnce) {
                EXPECT_TRUE(settled());
            } else {
                // The page this input asked for, or one before it, is on its way.
                EXPECT_TRUE(waitUntil([this] { return sitePages_.holding() || !busy(); }));
            }
        }
        sitePages_.open();
        EXPECT_TRUE(settled());
        return outcome(asked);
    }

private:
    bool busy() const { return main_ ? main_->busy() : search_->busy(); }
    bool settled() const { return main_ ? waitIdle(*main_) : waitIdle(*search_); }

    QPushButton* button(char which) const {
        if (main_) {
            switch (which) {
                case 'N':
                    return main_->nextButton();
                case 'P':
                    return main_->previousButton();
                case 'H':
                    return main_->rankingButton();
                case 'L':
                    return main_->latestButton();
                default:
                    break;
            }
        } else {
            switch (which) {
                case 'N':
                    return search_->nextButton();
                case 'P':
                    return search_->previousButton();
                case 'S':
                    return search_->searchButton();
                default:
                    break;
            }
        }
        ADD_FAILURE() << "no button " << which;
        return nullptr;
    }

    void returnKey(bool press, bool repeat) {
        qt_handleKeyEvent(window_->windowHandle(), press ? QEvent::KeyPress : QEvent::KeyRelease,
                          Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
        QCoreApplication::processEvents();
    }

    void act(const std::string& step) {
        if (step.rfind("Box:", 0) == 0) {
            search_->keywordEdit()->setText(QString::fromStdString(step.substr(4)));
        } else if (step == "Focus:Box") {
            search_->keywordEdit()->setFocus(Qt::TabFocusReason);
        } else if (step.rfind("Focus:", 0) == 0) {
            button(step[6])->setFocus(Qt::TabFocusReason);
        } else if (step == "Enter") {
            returnKey(true, false);
            returnKey(false, false);
        } else if (step == "Press" || step == "Repeat") {
            returnKey(true, step == "Repeat");
        } else if (step == "Release") {
            returnKey(false, false);
        } else if (step == "Row") {
            app::ListView* list = main_ ? main_->novelList() : search_->resultList();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(0).center());
        } else if (step == "F") {
            search_->firstPageAction()->trigger();
        } else if (step.size() == 1) {
            QTest::mouseClick(button(step[0]), Qt::LeftButton);
        } else {
            ADD_FAILURE() << "no input " << step;
        }
    }

    // An address without the site's, which each run has its own of.
    Text onSite(const Text& address) const {
        const Text& base = sitePages_.site.base();
        return address.rfind(base, 0) == 0 ? address.substr(base.size()) : address;
    }

    Outcome outcome(std::size_t asked) const {
        Outcome lines;
        const auto requests = sitePages_.site.requests();
        for (std::size_t i = asked; i < requests.size(); ++i)
            lines.push_back("asked " + requests[i].method + " " + requests[i].target + " " +
                            requests[i].body);
        const app::ProgramState& state = app::programState;
        lines.push_back("backSteps " + std::to_string(state.backSteps) + ", rankingPage " +
                        std::to_string(state.rankingPage) + ", searchPage " +
                        std::to_string(state.searchPage) + ", searchKeyword " +
                        state.searchKeyword);
        for (const QPushButton* b : window_->findChildren<QPushButton*>())
            lines.push_back(b->text().toStdString() + (b->isEnabled() ? " enabled" : " disabled"));
        const app::ListView* list = main_ ? main_->novelList() : search_->resultList();
        lines.push_back("list " + list->accessibleName().toStdString());
        for (int row = 0; row < list->rowCount(); ++row)
            lines.push_back("row " + onSite(list->address(row)));
        if (search_) {
            lines.push_back("label " + search_->pageLabel()->text().toStdString());
            lines.push_back("box " + search_->keywordEdit()->text().toStdString());
        }
        const QWidget* focus = window_->focusWidget();
        lines.push_back("focus " + (focus ? focus->objectName().toStdString() : std::string()));
        for (const Text& address : desktop_.opened) lines.push_back("opened " + onSite(address));
        for (const ShownMessage& message : desktop_.messages)
            lines.push_back("message " + message.text);
        return lines;
    }

    const ClickCase& case_;
    HoldingSite sitePages_;
    app::SiteLink link_{sitePages_.site.base()};
    FakeDesktop desktop_;
    look::SkinSetup skin_;
    // After the link, so a window goes before the catalogue it loads through.
    std::unique_ptr<app::MainWindow> main_;
    std::unique_ptr<app::SearchWindow> search_;
    QWidget* window_ = nullptr;
};

class ClicksDuringLoad : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ClicksDuringLoad, GiveWhatTheyGiveOnASiteThatAnswersAtOnce) {
    const ClickCase& c = GetParam();
    const Outcome fast = Sequence(c).go(Site::kAnswersAtOnce);
    const Outcome held = Sequence(c).go(Site::kHoldsUntilAllInput);
    EXPECT_EQ(held, fast);
    std::vector<std::string> targets;
    for (const std::string& line : fast) {
        if (line.rfind("asked ", 0) == 0) {
            const std::size_t target = line.find(' ', 6) + 1;
            targets.push_back(line.substr(target, line.find(' ', target) - target));
        }
    }
    EXPECT_EQ(targets, c.targets);
}

const std::string kFirst = "/click_top.php?1&page=1";
const std::string kPage = "/click_top.php?1&page=";
const std::string kLatest = "/last_update.php?1&page=1.html";
std::string result(const std::string& keyword, int page) {
    return "/search.php?keywords=" + keyword + "&type=0&page=" + std::to_string(page);
}
const std::string kSearch = "/search.php?";

const ClickCase kCases[] = {
    {"NextAndPreviousMixed",
     false,
     {},
     {"N", "N", "P", "N", "P", "P"},
     {kFirst, kPage + "2.html", kPage + "3.html", kPage + "2.html", kPage + "3.html",
      kPage + "2.html", kPage + "1.html"}},
    // On page 2 with page 2 still loading: "上一页" is disabled by the click
    // that reaches page 1, and the clicks after it are refused, as they are
    // on a site that answers at once.
    {"PreviousPastPageOne",
     false,
     {"N"},
     {"N", "P", "P", "P", "P", "N"},
     {kPage + "3.html", kPage + "2.html", kPage + "1.html", kPage + "2.html"}},
    {"RankingAndLatestBetweenPages",
     false,
     {},
     {"N", "H", "N", "L", "P", "H", "P"},
     {kFirst, kPage + "2.html", kPage + "1.html", kPage + "3.html", kLatest, kPage + "2.html",
      kPage + "1.html", kPage + "1.html"}},
    {"EnterOnFocusedButtons",
     false,
     {},
     {"Focus:N", "Enter", "Enter", "Focus:P", "Enter", "Enter"},
     {kFirst, kPage + "2.html", kPage + "3.html", kPage + "2.html", kPage + "1.html"}},
    // A held key is one press. "上一页" disabled by it passes the focus on to
    // the list, whose current row the repeats do not open, whichever page it
    // shows by then.
    {"ReturnHeldOnPrevious",
     false,
     {"N", "Row"},
     {"Focus:P", "Press", "Repeat", "Repeat", "Repeat", "Release"},
     {kPage + "1.html"}},
    {"SearchNextPreviousAndFirstPage",
     true,
     {"Box:abc", "S"},
     {"N", "N", "P", "F", "N"},
     {result("abc", 2), result("abc", 3), result("abc", 2), result("abc", 1), result("abc", 2)}},
    // The search window's "上一页" steps to page 0, then only back to 1.
    {"SearchPreviousPastPageOne",
     true,
     {"Box:abc", "S"},
     {"P", "P", "P", "N", "N"},
     {result("abc", 0), result("abc", 0), result("abc", 1), result("abc", 2)}},
    // Paging queued behind a search pages through that search's results,
    // whatever the box holds by then.
    {"NewSearchBetweenPages",
     true,
     {"Box:abc", "S"},
     {"N", "Box:xyz", "S", "Box:typed", "N", "P", "F", "N"},
     {result("abc", 2), kSearch, result("xyz", 3), result("xyz", 2), result("xyz", 1),
      result("xyz", 2)}},
    {"FirstPageRightAfterASearch",
     true,
     {"Box:abc", "S"},
     {"N", "Box:new", "S", "F", "P"},
     {result("abc", 2), kSearch, result("new", 1), result("new", 0)}},
    {"EnterInTheBoxAndOnButtons",
     true,
     {"Focus:Box"},
     {"Box:abc", "Enter", "Focus:N", "Enter", "Enter", "Focus:P", "Enter", "Press", "Repeat",
      "Repeat", "Release"},
     {kSearch, result("abc", 2), result("abc", 3), result("abc", 2), result("abc", 1)}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, ClicksDuringLoad, ::testing::ValuesIn(kCases),
                         caseName<ClickCase>);

}  // namespace
}  // namespace varnel::test
