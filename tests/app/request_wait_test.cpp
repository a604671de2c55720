// The windows while a page request waits on a site that stalls, breaks off or
// fails: they keep running, take the user's input as it comes and load its
// page after the one under way, close at once, and say in words what failed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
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
#include "tests/support/test_certificates.h"

namespace varnel::test {
namespace {

using namespace std::chrono_literals;

class RequestWaitTest : public ::testing::Test {
protected:
    void SetUp() override { app::programState = {}; }

    // A ranking page of `rows` rows linking into `base`, tagged with the target.
    static Text page(const Text& base, const RecordedRequest& request, int rows = 3) {
        const std::string& t = request.target;
        const Text tag = t.find("last_update") != std::string::npos ? Text("latest")
                                                                    : t.substr(t.find("page=") + 5);
        return rankingPageText(base, rankingRows(tag, rows));
    }

    app::MainWindowContext context() { return {.desktop = desktop, .skin = skin}; }

    FakeDesktop desktop;
    look::SkinSetup skin;
    const std::vector<ShownMessage>& messages = desktop.messages;
};

struct NoticeCase {
    const char* name;
    // How the site answers, given the page; empty: nobody listens.
    std::function<void(const Text& page, Reply&)> answer;
    const char* notice;  // "": no notice
    int rows;
    // The site speaks https with a certificate nobody vouches for.
    bool selfSigned = false;
    // Silence that ends the transfer; shortened only where the site is
    // silent, so a slow handshake on a busy machine is not taken for it.
    std::chrono::milliseconds slowWindow{web::FetchLimits{}.slowWindow};
};

void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

class MainNoticeTest : public RequestWaitTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(MainNoticeTest, SaysWhatFailedAndWhichPage) {
    const NoticeCase& c = GetParam();
    std::unique_ptr<LoopbackServer> server;
    Text base = "http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/";
    if (c.answer) {
        LoopbackOptions options;
        if (c.selfSigned) options.tls = TestCertificates::get().selfSigned;
        server = std::make_unique<LoopbackServer>([](const RecordedRequest&, Reply&) {}, options);
        base = server->base() + "/";
        server->setHandler([&c, base](const RecordedRequest& request, Reply& reply) {
            c.answer(page(base, request), reply);
        });
    }
    app::SiteLink link(base, {.limits = {.slowWindow = c.slowWindow}});
    app::MainWindow window(link.catalogue(), context());
    window.start();
    ASSERT_TRUE(waitIdle(window));
    const app::ListView* list = window.novelList();
    EXPECT_EQ(list->rowCount(), c.rows);
    const QLabel* notice = list->notice();
    if (*c.notice == '\0') {
        EXPECT_TRUE(notice == nullptr || !notice->isVisible());
    } else {
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->text(), QString::fromUtf8(c.notice));
        // Over the part of the list the window shows.
        const QRect shown = notice->geometry().translated(list->pos());
        EXPECT_TRUE(window.rect().contains(shown)) << shown.x() << "," << shown.width();
        // Tall enough for its text within its frame and padding.
        EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()));
    }
    EXPECT_TRUE(messages.empty());
    // The controls keep their places.
    EXPECT_EQ(list->geometry(), QRect(-2, 0, 616, 328));
    EXPECT_EQ(window.nextButton()->geometry(), QRect(336, 340, 80, 32));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MainNoticeTest,
    ::testing::Values(
        NoticeCase{"NobodyListens", nullptr, "排行榜第 1 页：无法连接到网站。", 0},
        // Silent until the client gives up on it.
        NoticeCase{"NoAnswer", [](const Text&, Reply& reply) { reply.awaitClose(); },
                   "排行榜第 1 页：网站没有响应。", 0, false, 1s},
        NoticeCase{"Error500",
                   [](const Text& page, Reply& reply) {
                       reply.send(gbkPageHead("HTTP/1.1 500 Internal Server Error", page.size()) +
                                  page);
                   },
                   "排行榜第 1 页：网站返回了错误 500。", 0},
        NoticeCase{"ResetMidPage",
                   [](const Text& page, Reply& reply) {
                       reply.send(gbkPageHead("HTTP/1.1 200 OK", page.size()) + firstRows(page, 2));
                       // The reset comes once the client has taken in the rows.
                       EXPECT_TRUE(reply.awaitDelivered());
                       reply.reset();
                   },
                   "排行榜第 1 页：与网站的连接中断了，列表可能不完整。", 2},
        NoticeCase{"RedirectNowhere",
                   [](const Text&, Reply& reply) {
                       reply.send(httpResponse("HTTP/1.1 302 Found", {}, ""));
                   },
                   "排行榜第 1 页：网站的跳转无法跟随。", 0},
        NoticeCase{"CodingNotRead",
                   [](const Text& page, Reply& reply) {
                       reply.send(
                           httpResponse("HTTP/1.1 200 OK", {"Content-Encoding: zstd"}, page));
                   },
                   "排行榜第 1 页：网站发送的网页经过压缩，无法解开。", 0},
        NoticeCase{"ContentLengthBesideChunked",
                   [](const Text&, Reply& reply) {
                       reply.send(httpResponse("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"},
                                               "0\r\n\r\n"));
                   },
                   "排行榜第 1 页：网站的应答不合规范，无法读取网页。", 0},
        NoticeCase{"CertificateNotValid",
                   [](const Text& page, Reply& reply) {
                       reply.send(gbkPageHead("HTTP/1.1 200 OK", page.size()) + page);
                   },
                   "排行榜第 1 页：网站的安全证书无效。", 0, true},
        // Past the last page: the bare empty list, no notice.
        NoticeCase{"PageWithoutRows",
                   [](const Text&, Reply& reply) {
                       reply.send(gbkPageHead("HTTP/1.1 200 OK", 13) + "<html></html>");
                   },
                   "", 0},
        NoticeCase{"WholePage",
                   [](const Text& page, Reply& reply) {
                       reply.send(gbkPageHead("HTTP/1.1 200 OK", page.size()) + page);
                   },
                   "", 3}),
    [](const auto& row) { return std::string(row.param.name); });

// A page that loads after a failure takes the notice away.
TEST_F(RequestWaitTest, NoticeGoesWithTheNextPage) {
    bool fail = true;
    LoopbackServer server;
    const Text base = server.base() + "/";
    server.setHandler([&fail, base](const RecordedRequest& request, Reply& reply) {
        const Text body = page(base, request);
        reply.send(fail ? gbkPageHead("HTTP/1.1 503 Service Unavailable", 0)
                        : gbkPageHead("HTTP/1.1 200 OK", body.size()) + body);
    });
    app::SiteLink link(base);
    app::MainWindow window(link.catalogue(), context());
    window.start();
    ASSERT_TRUE(waitIdle(window));
    ASSERT_NE(window.novelList()->notice(), nullptr);
    EXPECT_EQ(window.novelList()->notice()->text(),
              QString::fromUtf8("排行榜第 1 页：网站返回了错误 503。"));
    fail = false;
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(window.novelList()->rowCount(), 3);
    EXPECT_FALSE(window.novelList()->notice()->isVisible());
}

// The notice of a page cut short stands under the rows, not over them: the
// last row can still be scrolled into sight above it.
TEST_F(RequestWaitTest, NoticeLeavesEveryRowReachable) {
    LoopbackServer server;
    const Text base = server.base() + "/";
    server.setHandler([base](const RecordedRequest& request, Reply& reply) {
        const Text body = page(base, request, 60);
        reply.send(gbkPageHead("HTTP/1.1 200 OK", body.size()) + firstRows(body, 40));
        reply.reset();
    });
    app::SiteLink link(base);
    app::MainWindow window(link.catalogue(), context());
    window.start();
    ASSERT_TRUE(waitIdle(window));
    // In its skin, whose style sheet owns the list's frame.
    ASSERT_FALSE(qApp->styleSheet().isEmpty()) << "the skin engine did not load";
    app::ListView* list = window.novelList();
    ASSERT_EQ(list->rowCount(), 40);
    ASSERT_NE(list->notice(), nullptr);
    ASSERT_TRUE(list->notice()->isVisible());
    // Inside the list, under its rows, above its bottom edge.
    EXPECT_TRUE(list->rect().contains(list->notice()->geometry()));
    EXPECT_GT(list->notice()->geometry().top(), list->viewport()->geometry().bottom());
    // Once the list has laid out its rows and the band, the last row
    // scrolls into sight above the notice.
    const auto lastRowClearOfTheNotice = [list] {
        list->scrollToBottom();
        const QRect last = list->rowRect(39);
        return list->viewport()->mapTo(list, last.bottomLeft()).y() <
               list->notice()->geometry().top();
    };
    EXPECT_TRUE(waitUntil(lastRowClearOfTheNotice));
    // The first row is still at the top, under the header.
    list->scrollToTop();
    QCoreApplication::processEvents();
    EXPECT_EQ(list->rowRect(0).top(), 0);
    // The next page that comes whole gives the band back to the rows.
    server.setHandler([base](const RecordedRequest& request, Reply& reply) {
        const Text body = page(base, request, 60);
        reply.send(gbkPageHead("HTTP/1.1 200 OK", body.size()) + body);
    });
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(window));
    ASSERT_EQ(list->rowCount(), 60);
    EXPECT_FALSE(list->notice()->isVisible());
    EXPECT_EQ(list->viewport()->geometry().bottom(), list->contentsRect().bottom());
}

// A reader paging on through the ranking pays for one connection while the
// site keeps it, and the counters and rows follow the pages as before.
TEST_F(RequestWaitTest, PagingOnUsesTheConnectionTheSiteKeeps) {
    LoopbackServer server;
    server.setKeepAlive(true);
    const Text base = server.base() + "/";
    server.setHandler([base](const RecordedRequest& request, Reply& reply) {
        reply.send(keepAliveResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=gbk"},
                                     page(base, request)));
    });
    app::SiteLink link(base);
    app::MainWindow window(link.catalogue(), context());
    window.start();
    ASSERT_TRUE(waitIdle(window));
    for (int click = 0; click < 5; ++click) {
        QTest::mouseClick(window.nextButton(), Qt::LeftButton);
        ASSERT_TRUE(waitIdle(window));
    }
    EXPECT_EQ(server.requests().size(), 6U);
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(app::programState.rankingPage, 6);
    EXPECT_EQ(window.novelList()->rowCount(), 3);
    EXPECT_TRUE(messages.empty());
}

// While the request stalls the event loop keeps turning: timers fire, the
// window shows that it is busy, and closing the window ends the request at once.
TEST_F(RequestWaitTest, TimersFireAndClosingEndsTheRequest) {
    // Silent until the window closes the connection.
    LoopbackServer server([](const RecordedRequest&, Reply& reply) { reply.awaitClose(); });
    app::SiteLink link(server.base() + "/");
    app::MainWindow window(link.catalogue(), context());
    window.start();
    ASSERT_TRUE(waitUntil([&server] { return server.requestCount() == 1; }));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(1);
    EXPECT_TRUE(waitUntil([&ticks] { return ticks >= 20; }));
    EXPECT_TRUE(window.busy());
    EXPECT_EQ(window.cursor().shape(), Qt::BusyCursor);
    window.close();
    EXPECT_FALSE(window.busy());
    EXPECT_NE(window.cursor().shape(), Qt::BusyCursor);
    EXPECT_FALSE(noticeShown(window.novelList()));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The search window closed while its search waits: the search ends at once and
// says nothing; its keyword stays as a failed search's does.
TEST_F(RequestWaitTest, ClosingTheSearchWindowEndsItsSearch) {
    LoopbackServer server([](const RecordedRequest&, Reply& reply) { reply.awaitClose(); });
    app::SiteLink link(server.base() + "/");
    app::SearchWindow window(link.catalogue(), desktop);
    window.show();
    window.keywordEdit()->setText("abc");
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&server] { return server.requestCount() == 1; }));
    EXPECT_TRUE(window.busy());
    window.close();
    EXPECT_FALSE(window.busy());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(window.resultList()->rowCount(), 0);
    EXPECT_EQ(app::programState.searchKeyword, "abc");
}

// A click that comes while a request waits reaches its button at once and
// becomes an action; its page is asked for once the one under way is in.
// The site keeps its connection: one load at a time needs no second one.
TEST_F(RequestWaitTest, InputDuringARequestIsHandledAfterIt) {
    // Before the server, whose handler reads them until it stops.
    std::atomic<bool> open{true};
    std::atomic<bool> holding{false};
    LoopbackServer server;
    // However the test ends, the held request is let go before the server stops.
    const struct Release {
        std::atomic<bool>& open;
        ~Release() { open = true; }
    } release{open};
    server.setKeepAlive(true);
    const Text base = server.base() + "/";
    server.setHandler([&, base](const RecordedRequest& request, Reply& reply) {
        if (request.target.find("page=2") != std::string::npos) {
            holding = true;
            while (!open) reply.stall(5ms);
        }
        reply.send(keepAliveResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=gbk"},
                                     page(base, request)));
    });
    app::SiteLink link(base);
    app::MainWindow window(link.catalogue(), context());
    window.start();
    ASSERT_TRUE(waitIdle(window));
    ASSERT_EQ(window.novelList()->rowCount(), 3);
    // QTest remembers the buttons an earlier test pressed and never released;
    // let them go, so this click comes alone.
    QTest::mouseRelease(window.windowHandle(), Qt::RightButton, {}, QPoint(300, 360));
    bool latestClicked = false;
    QObject::connect(window.latestButton(), &QPushButton::clicked, [&] { latestClicked = true; });
    open = false;
    QTest::mouseClick(window.nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&holding] { return holding.load(); }));
    // As the window system delivers it: to the window, not the button.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      window.latestButton()->geometry().center());
    EXPECT_TRUE(latestClicked);
    EXPECT_TRUE(window.busy());
    open = true;
    ASSERT_TRUE(waitIdle(window));
    // Page 2 came first, whole; the click then loaded the latest updates.
    std::vector<std::string> targets;
    for (const RecordedRequest& r : server.requests()) targets.push_back(r.target);
    EXPECT_EQ(targets,
              (std::vector<std::string>{"/click_top.php?1&page=1", "/click_top.php?1&page=2.html",
                                        "/last_update.php?1&page=1.html"}));
    EXPECT_EQ(window.novelList()->rowCount(), 3);
    EXPECT_EQ(window.novelList()->address(0), base + "book/latest_1");
    EXPECT_EQ(app::programState.rankingPage, 2);
    server.closeIdleConnections();
    EXPECT_EQ(server.connectionCount(), 1);
}

}  // namespace
}  // namespace varnel::test
