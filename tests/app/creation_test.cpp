// What the main window's creation sets up, and in which order; and the
// site's cookie on every request the windows make.
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <string>
#include <vector>

#include "app/list_view.h"
#include "app/main_window.h"
#include "app/search_window.h"
#include "app_fixture.h"
#include "look/memory_trim.h"
#include "look/skin_data.h"
#include "look/skin_setup.h"
#include "web/fetch_page.h"

namespace varnel::test {
namespace {

using app::MainWindow;

// What reached the skin engine, and how many requests the site had seen by then.
struct EngineCall {
    std::string what;  // "aero 1", "skin <bytes>"
    std::size_t requestsBefore;
};

QList<QTimer*> trimTimers(const QWidget& window) {
    return window.findChildren<QTimer*>(QString::fromUtf8(look::kTrimTimerName),
                                        Qt::FindDirectChildrenOnly);
}

class MainWindowCreationTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The engine notes what reaches it instead of skinning.
        skin = look::SkinSetup(look::programDirectory(), [this](const std::string&) {
            look::SkinEngineEntryPoints recorder;
            recorder.setAero = [this](int on) {
                engineCalls.push_back({"aero " + std::to_string(on), server.requests().size()});
                return 1;
            };
            recorder.attachRes = [this](const unsigned char* data, int size, const char*, int, int,
                                        int) {
                std::string call = "skin ";
                if (data != nullptr) call.append(reinterpret_cast<const char*>(data), size);
                engineCalls.push_back({call, server.requests().size()});
                return 1;
            };
            return recorder;
        });
    }

    std::vector<EngineCall> engineCalls;
};

TEST_F(MainWindowCreationTest, ShownThenSkinnedThenPageOneThenTheTrimTimer) {
    int trims = 0;
    app::MainWindowContext handed = context();
    handed.trim = [&trims] { ++trims; };
    MainWindow window(catalogue(), handed);

    // Seen from the site's thread: whether the window was on screen when the
    // first request came in.
    std::atomic<bool> shown{false};
    std::atomic<int> shownAtFirstRequest{-1};
    server.setPages([&](const RecordedRequest& request) {
        int unset = -1;
        shownAtFirstRequest.compare_exchange_strong(unset, shown ? 1 : 0);
        return server.defaultPage(request);
    });
    class ExposeWatch : public QObject {
    public:
        ExposeWatch(const QWidget& window, std::atomic<bool>& shown)
            : window_(window), shown_(shown) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Expose && watched == window_.windowHandle() &&
                window_.windowHandle()->isExposed())
                shown_ = true;
            return false;
        }

    private:
        const QWidget& window_;
        std::atomic<bool>& shown_;
    } watch(window, shown);
    qApp->installEventFilter(&watch);

    // The timer starts after the first page is in.
    int timersAtFirstRow = -1;
    QObject::connect(window.novelList()->model(), &QAbstractItemModel::rowsInserted, &window, [&] {
        if (timersAtFirstRow < 0) timersAtFirstRow = static_cast<int>(trimTimers(window).size());
    });

    window.start();
    ASSERT_TRUE(waitIdle(window));
    qApp->removeEventFilter(&watch);

    EXPECT_EQ(shownAtFirstRequest, 1);
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/click_top.php?1&page=1"});

    // The glass look goes on, then skin 30, both before the first request.
    const auto skin30 = look::builtInSkins()[30 - 1];
    ASSERT_EQ(engineCalls.size(), 2u);
    EXPECT_EQ(engineCalls[0].what, "aero 1");
    EXPECT_TRUE(engineCalls[1].what ==
                "skin " + std::string(reinterpret_cast<const char*>(skin30.data()), skin30.size()))
        << "not skin 30: " << engineCalls[1].what.size() - 5 << " bytes";
    EXPECT_EQ(engineCalls[0].requestsBefore, 0u);
    EXPECT_EQ(engineCalls[1].requestsBefore, 0u);

    // The trim timer: on the main window, every 3 seconds, started last.
    EXPECT_EQ(timersAtFirstRow, 0);
    const auto timers = trimTimers(window);
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers.front()->interval(), 3000);
    EXPECT_TRUE(timers.front()->isActive());
    // Its tick runs the trim the window was handed.
    EXPECT_TRUE(waitUntil([&trims] { return trims > 0; }, 10'000));
}

class SiteCookieTest : public MainWindowCreationTest {};

// Every request the windows make goes through the one cookie store, so the
// cookie the site set on the first page comes back with each later one.
TEST_F(SiteCookieTest, EveryRequestOfBothWindowsCarriesIt) {
    web::clearCookieStore();
    server.setResponseHeaders({{"Set-Cookie", "visitor=42; path=/"}});
    MainWindow main(catalogue(), context());
    main.start();
    ASSERT_TRUE(waitIdle(main));
    QTest::mouseClick(main.nextButton(), Qt::LeftButton);
    QTest::mouseClick(main.latestButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle(main));
    QObject::connect(&main, &MainWindow::searchWindowOpened, [](app::SearchWindow* search) {
        app::SearchWindow& window = *search;
        inModalLoop(&window, [&window] {
            window.keywordEdit()->setText("abc");
            QTest::mouseClick(window.searchButton(), Qt::LeftButton);
            QTest::mouseClick(window.nextButton(), Qt::LeftButton);
            window.firstPageAction()->trigger();
            EXPECT_TRUE(waitIdle(window));
            window.close();
        });
    });
    main.onSearchNovels();
    web::clearCookieStore();

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0].headerCount("Cookie"), 0);
    for (std::size_t i = 1; i < requests.size(); ++i) {
        SCOPED_TRACE(requests[i].requestLine);
        EXPECT_EQ(requests[i].headerCount("Cookie"), 1);
        EXPECT_EQ(requests[i].header("Cookie"), "visitor=42");
    }
    EXPECT_EQ(requests[3].method, "POST");
}

}  // namespace
}  // namespace varnel::test
