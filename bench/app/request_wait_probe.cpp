// While the main window's first page request waits on a server that never
// answers: how long the event loop goes between two turns (a zero-interval
// timer fires once a turn), and how long the request takes to end once the
// window is closed. The same timer over an idle loop, in the same run, shows
// the machine's own noise. bench/app/request_wait.sh runs it.
// Usage: request_wait_probe [WAIT_MS]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/main_window.h"
#include "tests/support/loopback_server.h"

namespace {

// Gaps between the turns of the event loop, in milliseconds.
class TurnGaps {
public:
    TurnGaps() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (clock_.isValid()) gaps_.push_back(static_cast<double>(clock_.nsecsElapsed()) / 1e6);
            clock_.start();
        });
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
        std::printf("%s: turns %zu, gap median %.2f ms, p99 %.2f ms, longest %.2f ms\n", what,
                    gaps_.size() + 1, at(0.5), at(0.99), gaps_.empty() ? 0.0 : gaps_.back());
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    std::vector<double> gaps_;
};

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
        QEventLoop loop;
        QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
        idle.start();
        loop.exec();
        idle.stop();
        idle.print("idle loop, baseline");
    }

    varnel::app::MainWindow window(server.base() + "/");
    TurnGaps waiting;
    QElapsedTimer sinceClose;
    QTimer::singleShot(waitMs, &window, [&] {
        waiting.stop();
        sinceClose.start();
        window.close();
    });
    waiting.start();
    window.start();
    const double closeToEnd = static_cast<double>(sinceClose.nsecsElapsed()) / 1e6;
    waiting.print("request waiting on a stalled server");
    std::printf("window closed to request ended: %.2f ms\n", closeToEnd);
    return 0;
}
