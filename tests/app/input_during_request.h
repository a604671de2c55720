// The stage of the tests of input made while a page request stalls: the
// windows, a site that holds one request until the scenario lets it go, the
// user's input as the window system sends it, and the scenario each case runs
// (InputDuringRequest, instantiated by each file with the scenarios of one
// behaviour).
#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>
#include <QString>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/list_view.h"
#include "app/main_window.h"
#include "app/program_state.h"
#include "app/search_window.h"
#include "app/site_link.h"
#include "app_fixture.h"
#include "look/skin_setup.h"
#include "tests/support/fake_desktop.h"
#include "tests/support/loopback_server.h"
#include "tests/support/page_site.h"
#include "web/fetch_page.h"

namespace varnel::test {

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
            while (!open_) reply.stall(std::chrono::milliseconds(5));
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
inline const QString kJi = QString::fromUtf8("记");
inline const QString kHong = QString::fromUtf8("红");
inline const std::string kHongUtf8 = "\xE7\xBA\xA2";
inline const std::string kHongInAnAddress = "%E7%BA%A2";
inline const std::string kJiUtf8 = "\xE8\xAE\xB0";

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

inline void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class InputDuringRequest : public ::testing::TestWithParam<Scenario> {
protected:
    void SetUp() override { app::programState = {}; }
    void TearDown() override {
        stage.release();
        stage.settle();
    }

    Stage stage;
};

}  // namespace varnel::test
