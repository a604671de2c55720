// What the user does while a page request stalls lands where they pointed:
// the button they pressed, the row under the pointer at the press, the window
// a replayed click opened; never inside the load that was running, and Escape
// cancels at once. Each scenario holds one request on the site until the
// user's input has been sent, as the window system sends it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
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
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/input_hold.h"
#include "app/list_view.h"
#include "app/main_window.h"
#include "app/program_state.h"
#include "app/search_window.h"
#include "app/toolkit.h"
#include "tests/support/loopback_server.h"
#include "tests/support/page_site.h"
#include "text/codepage.h"
#include "web/fetch_settings.h"

namespace varnel::test {
namespace {

using namespace std::chrono_literals;

// The bytes of a text as hex digits: row paths that name a keyword.
std::string hexOf(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += kHex[static_cast<unsigned char>(c) >> 4];
        hex += kHex[static_cast<unsigned char>(c) & 0x0F];
    }
    return hex;
}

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
        main = std::make_unique<app::MainWindow>(base());
        main->start();
        return *main;
    }
    app::SearchWindow& openSearch() {
        search = std::make_unique<app::SearchWindow>(base());
        search->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(search.get()));
        return *search;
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
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        return list->viewport()->mapTo(
            list, QPoint(list->columnViewportPosition(1) + 10, rect.center().y()));
    }

    // Runs `step` once the held request has reached the site; then lets it
    // go unless told to keep it.
    void duringTheHold(std::function<void()> step, bool thenRelease = true) {
        auto* timer = new QTimer(qApp);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [this, timer, step, thenRelease] {
            if (!held_) return;
            timer->stop();
            timer->deleteLater();
            step();
            if (thenRelease) release();
        });
        timer->start();
    }

    // Lets events run until no request waits and no input is held back.
    static void settle() {
        QElapsedTimer clock;
        clock.start();
        int quiet = 0;
        while (quiet < 5 && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const app::InputHold& hold = app::InputHold::instance();
            quiet = hold.holding() || hold.heldCount() > 0 ? 0 : quiet + 1;
        }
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
    // What the message boxes said, and other notes a scenario takes.
    std::vector<std::string> messages;
    // The addresses handed to the browser.
    std::vector<Text> opened;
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
                reply.send(gbkPageHead("HTTP/1.1 200 OK", page.size()) + page);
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

// "记" and "红" as the box takes them, and as the site gets them.
const QString kJi = QString::fromUtf8("记");
const QString kHong = QString::fromUtf8("红");
const std::string kHongUtf8 = "\xE7\xBA\xA2";
const std::string kJiUtf8 = "\xE8\xAE\xB0";

struct Scenario {
    const char* name;
    // Opens the windows and does what comes before the held request.
    std::function<void(Stage&)> before;
    // Starts the request that the site holds; returns when its handler has.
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
    void SetUp() override {
        app::programState = {};
        app::hooks() = {};
        app::hooks().messageBox = [this](const Text& text, const Text&) {
            stage.messages.push_back(gbkToUtf8(text));
        };
        app::hooks().openUrl = [this](const Text& address) { stage.opened.push_back(address); };
        saved_ = web::fetchLimits();
    }
    void TearDown() override {
        stage.release();
        Stage::settle();
        app::hooks() = {};
        web::setFetchLimits(saved_);
    }

    Stage stage;
    web::FetchLimits saved_;
};

TEST_P(InputDuringRequest, LandsWhereTheUserPointed) {
    const Scenario& s = GetParam();
    if (s.neverAnswered) {
        // A scenario that is never answered ends at the latest here.
        web::FetchLimits limits = saved_;
        limits.totalTimeout = 4s;
        web::setFetchLimits(limits);
    }
    s.before(stage);
    Stage::settle();
    stage.duringTheHold([&] { s.during(stage); }, !s.neverAnswered);
    s.start(stage);
    Stage::settle();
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
     },
     [](Stage& s) {
         EXPECT_EQ(s.targets(), rankingTargets({"2", "3", "4", "5", "6", "7"}));
         EXPECT_EQ(app::programState.rankingPage, 7);
     }},
    {"DoubleClickOnARowThatWentAway", [](Stage& s) { s.openMain(); },
     [](Stage& s) {
         s.holdNext("page=2");
         Stage::click(s.main->nextButton());
     },
     [](Stage& s) {
         Stage::doubleClick(s.main->novelList(), Stage::rowPoint(s.main->novelList(), 0));
     },
     [](Stage& s) {
         EXPECT_EQ(s.opened, std::vector<Text>{});
         EXPECT_EQ(s.main->novelList()->topLevelItemCount(), 3);
     }},
    {"RightClickOnARowThatWentAway", [](Stage& s) { s.openMain(); },
     [](Stage& s) {
         s.holdNext("page=2");
         Stage::click(s.main->nextButton());
     },
     [](Stage& s) {
         Stage::click(s.main->novelList(), Stage::rowPoint(s.main->novelList(), 0),
                      Qt::RightButton);
     },
     [](Stage& s) {
         EXPECT_FALSE(s.main->menu()->isVisible());
         EXPECT_EQ(s.main->novelList()->selectedRow(), -1);
         s.main->menu()->hide();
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
    {"KeysAfterAClickGoToTheWindowItOpened",
     [](Stage& s) {
         s.openMain();
         app::hooks().searchWindowOpened = [&s](QDialog& dialog) {
             auto& window = static_cast<app::SearchWindow&>(dialog);
             // The user goes on typing once the window is there, then searches.
             QTimer::singleShot(50, &window, [&s, &window] {
                 Stage::type(&window, "b");
                 Stage::key(&window, Qt::Key_Return);
                 QTimer::singleShot(200, &window, [&s, &window] {
                     s.messages.push_back("box:" + window.keywordEdit()->text().toStdString());
                     window.reject();
                 });
             });
         };
     },
     [](Stage& s) {
         s.holdNext("page=2");
         Stage::click(s.main->nextButton());
     },
     [](Stage& s) {
         Stage::click(s.main->searchButton());
         Stage::type(s.main.get(), "a");
     },
     [](Stage& s) {
         const auto requests = s.server.requests();
         ASSERT_EQ(requests.size(), 3u);
         EXPECT_EQ(requests[2].body, "type=&keywords=ab");
         EXPECT_EQ(s.messages, std::vector<std::string>{"box:ab"});
     }},
    {"SearchWindowOpensOverAFinishedPage",
     [](Stage& s) {
         s.openMain();
         app::hooks().searchWindowOpened = [&s](QDialog& dialog) {
             const app::ListView* list = s.main->novelList();
             auto& m = s.messages;
             m.push_back("rows:" + std::to_string(list->topLevelItemCount()));
             m.push_back("first:" + list->topLevelItem(0)->text(0).toStdString());
             m.push_back(list->updatesEnabled() ? "painting" : "not painting");
             // The list stays idle while the window is open: no timer fires on and on.
             struct TimerCount : QObject {
                 int timers = 0;
                 bool eventFilter(QObject*, QEvent* event) override {
                     if (event->type() == QEvent::Timer) ++timers;
                     return false;
                 }
             };
             auto* count = new TimerCount;
             s.main->novelList()->installEventFilter(count);
             QTimer::singleShot(300, &dialog, [&s, &dialog, count] {
                 s.messages.push_back(count->timers < 10 ? "idle" : "busy");
                 delete count;
                 dialog.reject();
             });
         };
     },
     [](Stage& s) {
         s.holdNext("page=2");
         Stage::click(s.main->nextButton());
     },
     [](Stage& s) { Stage::click(s.main->searchButton()); },
     [](Stage& s) {
         EXPECT_EQ(s.messages,
                   (std::vector<std::string>{"rows:3", "first:" + s.base() + "book/p2.html_1",
                                             "painting", "idle"}));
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
         EXPECT_EQ(s.targets()[2], "/search.php?keywords=" + kHongUtf8 + "&type=0&page=2");
         EXPECT_EQ(app::programState.searchKeyword, app::fromQString(kHong));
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
         EXPECT_EQ(app::programState.searchKeyword, app::fromQString(kHong));
         EXPECT_EQ(s.search->keywordEdit()->text(), kHong + "xy");
     }},
    {"EscapeEndsAHungSearchAtOnce", [](Stage& s) { s.openSearch().keywordEdit()->setText(kHong); },
     [](Stage& s) {
         s.holdNext("search.php");
         Stage::click(s.search->searchButton());
         // The search has returned while the site still holds its request.
         s.messages.push_back(s.holding() ? "returned while held" : "waited");
     },
     [](Stage& s) { Stage::key(s.search.get(), Qt::Key_Escape); },
     [](Stage& s) {
         EXPECT_EQ(s.messages, std::vector<std::string>{"returned while held"});
         EXPECT_FALSE(s.search->isVisible());
         EXPECT_TRUE(app::isClosed(s.search.get()));
     },
     true},
    {"ClickAfterAFailureBoxIsHandled",
     [](Stage& s) {
         s.openSearch().keywordEdit()->setText(kHong);
         // The real message box; the user reads it and presses OK.
         app::hooks().messageBox = nullptr;
         auto* okPresser = new QTimer(s.search.get());
         QObject::connect(okPresser, &QTimer::timeout, [&s] {
             if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                 s.messages.push_back(box->text().toStdString());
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
         EXPECT_EQ(s.targets()[1], "/search.php?keywords=" + kHongUtf8 + "&type=0&page=2");
         EXPECT_EQ(s.messages, std::vector<std::string>{"搜索：网站返回了错误 500。"});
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
         EXPECT_EQ(s.search->resultList()->topLevelItemCount(), 0);
         EXPECT_EQ(s.search->pageLabel()->text(), "2");
         EXPECT_EQ(s.messages, std::vector<std::string>{"搜索结果第 2 页：网站返回了错误 500。"});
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
         EXPECT_EQ(s.search->resultList()->topLevelItemCount(), 2);
         EXPECT_EQ(s.messages,
                   std::vector<std::string>{"搜索：与网站的连接中断了，什么也没有读到。"});
     }},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, InputDuringRequest, ::testing::ValuesIn(kScenarios),
                         [](const auto& row) { return std::string(row.param.name); });

// A press that reaches a button through its accessible action, as a screen
// reader sends it, waits for the load that runs: it never starts one inside it.
TEST(InputDuringRequestAction, AccessiblePressWaitsForTheLoad) {
    app::programState = {};
    PageSite site;
    std::atomic<bool> open{true};
    std::atomic<bool> heldPage2{false};
    std::vector<std::string> arrivedWhileHeld;
    std::mutex mutex;
    site.setPages([&](const RecordedRequest& request) {
        if (request.target.find("page=2") != std::string::npos) {
            heldPage2 = true;
            while (!open) std::this_thread::sleep_for(5ms);
        } else if (!open) {
            const std::lock_guard lock(mutex);
            arrivedWhileHeld.push_back(request.target);
        }
        return site.defaultPage(request);
    });
    app::MainWindow window(site.base());
    window.start();
    open = false;
    QTimer::singleShot(0, &window, [&] {
        QTimer* poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            if (!heldPage2) return;
            poll->stop();
            QAccessibleInterface* button =
                QAccessible::queryAccessibleInterface(window.nextButton());
            ASSERT_NE(button, nullptr);
            ASSERT_NE(button->actionInterface(), nullptr);
            button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QTimer::singleShot(400, &window, [&] { open = true; });
        });
        poll->start(5);
    });
    window.onNextPage();
    Stage::settle();
    open = true;
    EXPECT_EQ(site.targets(),
              (std::vector<std::string>{"/click_top.php?1&page=1", "/click_top.php?1&page=2.html",
                                        "/click_top.php?1&page=3.html"}));
    EXPECT_EQ(arrivedWhileHeld, std::vector<std::string>{});
    EXPECT_EQ(app::programState.rankingPage, 3);
}

// While the search window is open over it, the main window takes no press,
// whichever way it comes: a screen reader's is refused as a click is.
TEST(InputDuringRequestAction, AccessiblePressOnACoveredWindowIsRefused) {
    app::programState = {};
    PageSite site;
    app::MainWindow window(site.base());
    window.start();
    bool searchWindowOpen = false;
    app::hooks().searchWindowOpened = [&](QDialog& dialog) {
        QTimer::singleShot(50, &dialog, [&] {
            searchWindowOpen = QGuiApplication::modalWindow() == dialog.windowHandle();
            QAccessibleInterface* next = QAccessible::queryAccessibleInterface(window.nextButton());
            next->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            // The press is a click after a moment.
            QTimer::singleShot(400, &dialog, &QDialog::reject);
        });
    };
    window.onSearchNovels();
    app::hooks() = {};
    Stage::settle();
    EXPECT_TRUE(searchWindowOpen);
    EXPECT_EQ(site.targets(), std::vector<std::string>{"/click_top.php?1&page=1"});
    EXPECT_EQ(app::programState.rankingPage, 1);
}

}  // namespace
}  // namespace varnel::test
