// While the main window's first page request waits on a server that never
// answers: how long the event loop goes between two turns (a zero-interval
// timer fires once a turn), in wall time and in the thread's CPU time (the
// program's own work between two turns, whatever else the machine runs), and
// how long the window takes to drop the request once it is closed. The same
// timer over an idle loop, in the same run, shows the machine's own noise.
// bench/app/request_wait.sh runs it.
// Usage: request_wait_probe [WAIT_MS]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "app/desktop.h"
#include "app/main_window.h"
#include "app/site_link.h"
#include "look/skin_setup.h"
#include "tests/support/loopback_server.h"

namespace {

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Gaps between the turns of the event loop, in milliseconds: both clocks are
// read at the same point of each turn, and the gaps' room is made beforehand,
// so the probe's own bookkeeping adds nothing to a gap.
class TurnGaps {
public:
    TurnGaps() {
        gaps_.reserve(std::size_t{1} << 22);
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double cpu = threadCpuMs();
            const double wall = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
            if (turns_++ > 0 && gaps_.size() < gaps_.capacity()) {
                gaps_.push_back(wall - lastWall_);
                longestCpu_ = std::max(longestCpu_, cpu - lastCpu_);
            }
            lastWall_ = wall;
            lastCpu_ = cpu;
        });
        clock_.start();
    }
    void start() { timer_.start(); }
    void stop() { timer_.stop(); }

    void print(const char* what) {
        std::sort(gaps_.begin(), gaps_.end());
        const auto at = [this](double q) {
            return gaps_.empty()
                       ? 0.0
                       : gaps_[static_cast<std::size_t>(q * static_cast<double>(gaps_.size() - 1))];
        };
        std::printf(
            "%s: turns %zu, gap median %.2f ms, p99 %.2f ms, longest %.2f ms, longest in CPU "
            "time %.2f ms\n",
            what, turns_, at(0.5), at(0.99), gaps_.empty() ? 0.0 : gaps_.back(), longestCpu_);
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    std::vector<double> gaps_;
    std::size_t turns_ = 0;
    double lastWall_ = 0;
    double lastCpu_ = 0;
    double longestCpu_ = 0;
};

// Turns the loop for `ms` milliseconds.
void turnFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Turns the loop until `done` holds, looking once a millisecond; false when
// it did not within `boundMs`.
template <class Done>
bool turnUntil(Done done, int boundMs) {
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
    look.start(1);
    if (!done()) loop.exec();
    return done();
}

}  // namespace

int main(int argc, char* argv[]) {
    const int waitMs = argc > 1 ? std::atoi(argv[1]) : 3000;
    QApplication application(argc, argv);

    varnel::test::LoopbackServer server(
        [](const varnel::test::RecordedRequest&, varnel::test::Reply& reply) {
            reply.stall(std::chrono::minutes(2));
        });

    // Baseline: the same timer over an idle loop for as long.
    {
        TurnGaps idle;
        idle.start();
        turnFor(waitMs);
        idle.stop();
        idle.print("idle loop, baseline");
    }

    varnel::app::SiteLink link(server.base() + "/");
    varnel::app::SystemDesktop desktop;
    varnel::look::SkinSetup skin;
    varnel::app::MainWindow window(link.catalogue(), {.desktop = desktop, .skin = skin});
    window.start();
    // Measured from the moment the request has reached the server.
    if (!turnUntil([&server] { return server.requestCount() > 0; }, 10'000)) {
        std::fprintf(stderr, "request_wait_probe: the request never reached the server\n");
        return 1;
    }
    TurnGaps waiting;
    waiting.start();
    turnFor(waitMs);
    waiting.stop();
    if (!window.busy()) {
        std::fprintf(stderr, "request_wait_probe: the load ended while the server stalled\n");
        return 1;
    }
    QElapsedTimer sinceClose;
    sinceClose.start();
    window.close();
    const double closeToEnd = static_cast<double>(sinceClose.nsecsElapsed()) / 1e6;
    if (window.busy()) {
        std::fprintf(stderr, "request_wait_probe: the load went on after the window closed\n");
        return 1;
    }
    waiting.print("request waiting on a stalled server");
    std::printf("window closed to request ended: %.2f ms\n", closeToEnd);
    return 0;
}
