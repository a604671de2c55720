// Shared set-up of the window tests: a recorder site and the windows' link to
// it, clean program-wide state, a desktop that answers the message box and
// catches browser hand-overs, and a wait for a window's loads to end.
#pragma once

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/list_view.h"
#include "app/main_window.h"
#include "app/program_state.h"
#include "app/site_link.h"
#include "look/skin_setup.h"
#include "tests/support/fake_desktop.h"
#include "tests/support/page_site.h"

namespace varnel::test {

// Turns the event loop until the window has no load running and none
// waiting, or the bound passes (a hung test, not a verdict); true when idle.
template <class Window>
bool waitIdle(const Window& window, int boundMs = 60'000) {
    if (!window.busy()) return true;
    QEventLoop loop;
    QObject::connect(&window, &Window::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
    loop.exec();
    return !window.busy();
}

// Runs `act` once the modal loop of `window` has started: queued now, it is the
// first thing that loop hands out (the window is announced just before it runs).
template <class Act>
void inModalLoop(QObject* window, Act act) {
    QMetaObject::invokeMethod(window, std::move(act), Qt::QueuedConnection);
}

// Turns the event loop until `condition` holds, or the bound passes.
template <class Condition>
bool waitUntil(Condition condition, int boundMs = 60'000) {
    QTimer poll;
    QEventLoop loop;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) loop.quit();
    });
    QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
    if (condition()) return true;
    poll.start(5);
    loop.exec();
    return condition();
}

// Whether the list shows a notice (a page that loads a while, failed or came
// in part).
inline bool noticeShown(const app::ListView* list) {
    return list->notice() != nullptr && list->notice()->isVisible();
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override { app::programState = {}; }

    Text base() const { return server.base(); }
    catalogue::Catalogue& catalogue() { return link.catalogue(); }
    std::string lastTarget() const {
        const auto targets = server.targets();
        return targets.empty() ? std::string() : targets.back();
    }

    // Column 0 is the rows' addresses, 1.. the cells the list shows.
    static std::vector<Text> column(const app::ListView* list, int column) {
        std::vector<Text> cells;
        cells.reserve(static_cast<std::size_t>(list->rowCount()));
        for (int i = 0; i < list->rowCount(); ++i)
            cells.push_back(column == 0 ? list->address(i) : list->cellText(i, column - 1));
        return cells;
    }

    // What a main window is made with: the desktop, and the real skin engine
    // beside the test program, as the program has it beside itself.
    app::MainWindowContext context() { return {.desktop = desktop, .skin = skin}; }

    FakeDesktop desktop;
    look::SkinSetup skin;
    std::vector<ShownMessage>& messages = desktop.messages;
    std::vector<Text>& opened = desktop.opened;
    PageSite server;
    // After the site: the windows reach it through this.
    app::SiteLink link{server.base()};
};

}  // namespace varnel::test
