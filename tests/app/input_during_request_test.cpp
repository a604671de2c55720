// What the user does while a page request stalls is resolved as it happens:
// the button pressed and the counters it moves, the row under the pointer,
// the keyword in the box. A load waits for the one before it, one that loads
// nothing acts at once, and Escape cancels at once. Each scenario holds one request on the
// site until the user's input has been sent, as the window system sends it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/list_view.h"
#include "app/main_window.h"
#include "app/program_state.h"
#include "app/search_window.h"
#include "app/site_link.h"
#include "app_fixture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/page_site.h"
#include "text/codepage.h"

namespace varnel::test {
namespace {

using namespace std::chrono_literals;

// What a scenario's site answers instead of a whole page.
enum class Answer { kPage, kNoRows, kError500, kCutBeforeRows };

// The windows, a site that holds one request until the scenario lets it go,
// and what the user was shown.
class Stage {
public:
    Stage() {
        server.setHandler(
            [this](const RecordedRequest& request, Reply& reply) { serve(request, reply); });
    }
    ~Stage() { release(); }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    Text base() const { return server.base() + "/"; }

    // The next request whose target contains `part` (any request for "")
    // waits until release(), then gets `answer`.
    void holdNext(std::string part, Answer answer = Answer::kPage) {
        holdPart_ = std::move(part);
        holdAnswer_ = answer;
        open_ = false;
        armed_ = true;
    }
    void release() { open_ = true; }
    bool holding() const { return held_; }

    app::MainWindow& openMain() {
        main = std::make_unique<app::MainWindow>(link->catalogue(),
                                                 app::MainWindowContext{desktop, skin});
        main->start();
        return *main;
    }
    app::SearchWindow& openSearch() {
        search = std::make_unique<app::SearchWindow>(link->catalogue(), desktop);
        search->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(search.get()));
        return *search;
    }
    // The windows' link to the site; a scenario that is never answered ends
    // at the latest after `total`.
    void connect(std::chrono::milliseconds total = web::FetchLimits{}.totalTimeout) {
        link = std::make_unique<app::SiteLink>(
            base(), catalogue::FetchPolicy{.limits = {.totalTimeout = total}});
    }

    // Input as the window system delivers it: to the window, at a point.
    static void press(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(widget->window()->windowHandle(), button, {},
                          widget->mapTo(widget->window(), at));
    }
    static void release(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseRelease(widget->window()->windowHandle(), button, {},
                            widget->mapTo(widget->window(), at));
    }
    static void click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) {
        click(widget, widget->rect().center(), button);
    }
    static void click(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(widget->window()->windowHandle(), button, {},
                          widget->mapTo(widget->window(), at));
    }
    static void doubleClick(QWidget* widget, QPoint at) {
        QTest::mouseDClick(widget->window()->windowHandle(), Qt::LeftButton, {},
                           widget->mapTo(widget->window(), at));
    }
    static void moveTo(QWidget* window, QPoint at) { QTest::mouseMove(window->windowHandle(), at); }
    static void type(QWidget* window, const char* keys) {
        for (const char* k = keys; *k; ++k) QTest::keyClick(window->windowHandle(), *k);
    }
    static void key(QWidget* window, Qt::Key key) { QTest::keyClick(window->windowHandle(), key); }
    // A point in the title column of a row, inside the part of the list the window shows.
    static QPoint rowPoint(const app::ListView* list, int row) {
        const QRect rect = list->rowRect(row);
        return list->viewport()->mapTo(
            list, QPoint(list->columnViewportPosition(1) + 10, rect.center().y()));
    }

    // Turns the loop until the held request has reached the site.
    void awaitHold() const {
        EXPECT_TRUE(waitUntil([this] { return held_.load(); }));
    }

    // Turns the loop until no window of the scenario loads or waits to.
    void settle() const {
        EXPECT_TRUE(
            waitUntil([this] { return (!main || !main->busy()) && (!search || !search->busy()); }));
    }

    std::vector<std::string> targets() const {
        std::vector<std::string> result;
        for (const RecordedRequest& r : server.requests()) result.push_back(r.target);
        return result;
    }

    // The rows a page lists, tagged by what was asked.
    Text pageFor(const RecordedRequest& request) const {
        const std::string& t = request.target;
        if (t.rfind("/search.php", 0) == 0) {
            if (request.method == "POST") {
                const std::string keyword = request.body.substr(request.body.find("keywords=") + 9);
                return searchPageText(base(), searchRows("k" + hexOf(keyword), 2));
            }
            const std::size_t k = t.find("keywords=") + 9;
            const std::string keyword = t.substr(k, t.find("&type") - k);
            return searchPageText(
                base(), searchRows("k" + hexOf(keyword) + "p" + t.substr(t.rfind('=') + 1), 2));
        }
        if (t.rfind("/last_update.php", 0) == 0)
            return rankingPageText(base(), rankingRows("latest", 3));
        return rankingPageText(base(), rankingRows("p" + t.substr(t.find("page=") + 5), 3));
    }

    LoopbackServer server;
    // Pages are answered on a connection the site keeps (set with the server's).
    bool keepAlive = false;
    std::unique_ptr<app::SiteLink> link;
    // Notes a scenario takes.
    std::vector<std::string> messages;
    // What the message boxes said, and the addresses handed to the browser.
    FakeDesktop desktop;
    std::vector<Text>& opened = desktop.opened;
    look::SkinSetup skin;
    // After the link, so a window goes before the catalogue it loads through.
    std::unique_ptr<app::MainWindow> main;
    std::unique_ptr<app::SearchWindow> search;

private:
    void serve(const RecordedRequest& request, Reply& reply) {
        Answer answer = Answer::kPage;
        if (armed_ && request.target.find(holdPart_) != std::string::npos) {
            armed_ = false;
            answer = holdAnswer_;
            held_ = true;
            while (!open_) reply.stall(5ms);
            held_ = false;
        }
        const Text page = pageFor(request);
        switch (answer) {
            case Answer::kPage:
                reply.send(keepAlive
                               ? keepAliveResponse("HTTP/1.1 200 OK",
                                                   {"Content-Type: text/html; charset=gbk"}, page)
                               : gbkPageHead("HTTP/1.1 200 OK", page.size()) + page);
                break;
            case Answer::kNoRows:
                reply.send(gbkPageHead("HTTP/1.1 200 OK", 13) + "<html></html>");
                break;
            case Answer::kError500:
                reply.send(gbkPageHead("HTTP/1.1 500 Internal Server Error", page.size()) + page);
                break;
            case Answer::kCutBeforeRows:
                reply.send(gbkPageHead("HTTP/1.1 200 OK", page.size()) + firstRows(page, 0));
                reply.reset();
                break;
        }
    }

    std::string holdPart_;
    Answer holdAnswer_ = Answer::kPage;
    std::atomic<bool> armed_{false};
    std::atomic<bool> open_{true};
    std::atomic<bool> held_{false};
};

// "记" and "红" as the box takes them, and as the site gets them (in an
// address, percent-encoded: the request line is ASCII).
const QString kJi = QString::fromUtf8("记");
const QString kHong = QString::fromUtf8("红");
const std::string kHongUtf8 = "\xE7\xBA\xA2";
const std::string kHongInAnAddress = "%E7%BA%A2";
const std::string kJiUtf8 = "\xE8\xAE\xB0";

struct Scenario {
    const char* name;
    // Opens the windows and does what comes before the held request.
    std::function<void(Stage&)> before;
    // Starts the request that the site holds.
    std::function<void(Stage&)> start;
    // What the user does meanwhile.
    std::function<void(Stage&)> during;
    // What should have happened once everything has run.
    std::function<void(Stage&)> check;
    // The site keeps the request until the scenario ends.
    bool neverAnswered = false;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class InputDuringRequest : public ::testing::TestWithParam<Scenario> {
protected:
    void SetUp() override { app::programState = {}; }
    void TearDown() override {
        stage.release();
        stage.settle();
    }

    Stage stage;
};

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

std::vector<std::string> rankingTargets(std::initializer_list<const char*> pages) {
    std::vector<std::string> targets = {"/click_top.php?1&page=1"};
    for (const char* p : pages)
        targets.push_back(std::string("/click_top.php?1&page=") + p + ".html");
    return targets;
}

const Scenario kScenarios[] = {
    {"ClickThenPointerMovesAway", [](Stage& s) { s.openMain(); },
     [](Stage& s) {
         s.holdNext("page=2");
         Stage::click(s.main->nextButton());
     },
     [](Stage& s) {
         Stage::click(s.main->nextButton());
         Stage::moveTo(s.main.get(), QPoint(300, 100));
     },
     [](Stage& s) {
         EXPECT_EQ(s.targets(), rankingTargets({"2", "3"}));
         EXPECT_EQ(app::programState.rankingPage, 3);
     }},
    {"FiveClicksAskForPagesInOrder", [](Stage& s) { s.openMain(); },
     [](Stage& s) {
         s.holdNext("page=2");
         Stage::click(s.main->nextButton());
     },
     [](Stage& s) {
         for (int i = 0; i < 5; ++i) Stage::click(s.main->nextButton());
         // The counters move with the clicks; each page waits its turn.
         s.messages.push_back("page " + std::to_string(app::programState.rankingPage) + ", asked " +
                              std::to_string(s.targets().size()));
     },
     [](Stage& s) {
         EXPECT_EQ(s.targets(), rankingTargets({"2", "3", "4", "5", "6", "7"}));
         EXPECT_EQ(app::programState.rankingPage, 7);
         EXPECT_EQ(s.messages, std::vector<std::string>{"page 7, asked 2"});
     }},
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
    // "搜索小说" opens the search window at once, over the page still loading;
    // what is typed once it is active goes into it, and the main window's
    // page comes in beneath it.
    {"KeysAfterAClickGoToTheWindowItOpened",
     [](Stage& s) {
         s.openMain();
         QObject::connect(
             s.main.get(), &app::MainWindow::searchWindowOpened, [&s](app::SearchWindow* opened) {
                 app::SearchWindow& window = *opened;
                 // Once the window runs: the user types, searches, reads, closes.
                 inModalLoop(&window, [&s, &window] {
                     EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
                     Stage::type(&window, "b");
                     Stage::key(&window, Qt::Key_Return);
                     s.release();
                     EXPECT_TRUE(waitIdle(window));
                     s.messages.push_back("box:" + window.keywordEdit()->text().toStdString());
                     window.reject();
                 });
             });
     },
     [](Stage& s) {
         s.holdNext("page=2");
         Stage::click(s.main->nextButton());
     },
     [](Stage& s) {
         Stage::click(s.main->searchButton());
         // The search window has closed: this reaches the main window, which ignores it.
         Stage::type(s.main.get(), "a");
     },
     [](Stage& s) {
         const auto requests = s.server.requests();
         ASSERT_EQ(requests.size(), 3u);
         EXPECT_EQ(requests[1].target, "/click_top.php?1&page=2.html");
         EXPECT_EQ(requests[2].body, "type=&keywords=b");
         EXPECT_EQ(s.messages, std::vector<std::string>{"box:b"});
         EXPECT_EQ(s.main->novelList()->address(0), s.base() + "book/p2.html_1");
     }},
    // The search window opens at once over the page still loading, and the
    // page comes in beneath it.
    {"SearchWindowOpensOverAFinishedPage",
     [](Stage& s) {
         s.openMain();
         QObject::connect(
             s.main.get(), &app::MainWindow::searchWindowOpened, [&s](app::SearchWindow* opened) {
                 QDialog& dialog = *opened;
                 inModalLoop(&dialog, [&s, &dialog] {
                     const app::ListView* list = s.main->novelList();
                     auto note = [&s, list] {
                         s.messages.push_back("rows:" + std::to_string(list->rowCount()));
                         s.messages.push_back("first:" + list->address(0));
                     };
                     note();
                     s.release();
                     EXPECT_TRUE(waitIdle(*s.main));
                     note();
                     dialog.reject();
                 });
             });
     },
     [](Stage& s) {
         s.holdNext("page=2");
         Stage::click(s.main->nextButton());
     },
     [](Stage& s) { Stage::click(s.main->searchButton()); },
     [](Stage& s) {
         EXPECT_EQ(s.messages,
                   (std::vector<std::string>{"rows:3", "first:" + s.base() + "book/p1_1", "rows:3",
                                             "first:" + s.base() + "book/p2.html_1"}));
     }},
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

INSTANTIATE_TEST_SUITE_P(Scenarios, InputDuringRequest, ::testing::ValuesIn(kScenarios),
                         [](const auto& row) { return std::string(row.param.name); });

// A press that reaches a button through its accessible action, as a screen
// reader sends it, during a load: it becomes an action that waits its turn,
// and never starts a load beside the one that runs. The site keeps its
// connection, so a second load at the same time would have needed a second.
TEST(InputDuringRequestAction, AccessiblePressWaitsForTheLoad) {
    app::programState = {};
    Stage stage;
    stage.server.setKeepAlive(true);
    stage.keepAlive = true;
    stage.connect();
    stage.openMain();
    stage.settle();
    stage.holdNext("page=2");
    Stage::click(stage.main->nextButton());
    stage.awaitHold();
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(stage.main->nextButton());
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->actionInterface(), nullptr);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press comes as a click a moment later; by then it has moved the
    // counters, and its page waits in the queue.
    QObject::connect(stage.main->nextButton(), &QPushButton::clicked, stage.main.get(), [&stage] {
        stage.messages.push_back("pressed: page " + std::to_string(app::programState.rankingPage) +
                                 ", asked " + std::to_string(stage.targets().size()));
    });
    EXPECT_TRUE(waitUntil([&stage] { return !stage.messages.empty(); }));
    stage.release();
    stage.settle();
    stage.server.closeIdleConnections();
    EXPECT_EQ(stage.messages, std::vector<std::string>{"pressed: page 3, asked 2"});
    EXPECT_EQ(stage.targets(), rankingTargets({"2", "3"}));
    EXPECT_EQ(stage.server.connectionCount(), 1);
    EXPECT_EQ(app::programState.rankingPage, 3);
}

// While the search window is open over it, the main window takes no press,
// whichever way it comes: a screen reader's is refused as a click is.
TEST(InputDuringRequestAction, AccessiblePressOnACoveredWindowIsRefused) {
    app::programState = {};
    PageSite site;
    app::SiteLink link(site.base());
    FakeDesktop desktop;
    look::SkinSetup skin;
    app::MainWindow window(link.catalogue(), {.desktop = desktop, .skin = skin});
    window.start();
    ASSERT_TRUE(waitIdle(window));
    bool searchWindowOpen = false;
    bool pressArrived = false;
    QObject::connect(window.nextButton(), &QPushButton::clicked, &window,
                     [&pressArrived] { pressArrived = true; });
    QObject::connect(&window, &app::MainWindow::searchWindowOpened, [&](app::SearchWindow* opened) {
        QDialog& dialog = *opened;
        inModalLoop(&dialog, [&] {
            searchWindowOpen = QGuiApplication::modalWindow() == dialog.windowHandle();
            QAccessibleInterface* next = QAccessible::queryAccessibleInterface(window.nextButton());
            next->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            // The press arrives as a click after a moment.
            EXPECT_TRUE(waitUntil([&pressArrived] { return pressArrived; }));
            dialog.reject();
        });
    });
    window.onSearchNovels();
    EXPECT_TRUE(waitIdle(window));
    EXPECT_TRUE(searchWindowOpen);
    EXPECT_EQ(site.targets(), std::vector<std::string>{"/click_top.php?1&page=1"});
    EXPECT_EQ(app::programState.rankingPage, 1);
}

}  // namespace
}  // namespace varnel::test
