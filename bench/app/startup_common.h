// What both start-up probes share: the clock since launch, the moment the
// first list reaches the screen, the resident memory then and after the first
// trim, and the figures they print for bench/app/startup.sh.
//
// "On screen" is the end of the first frame in which the list's viewport was
// painted holding every row the load put in: the paint has been drawn into
// the window's backing store and the repaint that contained it has flushed it
// to the window system. Both probes are measured by this same code.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace startup {

// Where the program's list keeps a row's address (RowModel::kAddressRole).
constexpr int kAddressRole = Qt::UserRole + 1;

// The font of skin 30, which the program wears; the baseline shows its rows in it.
inline constexpr const char* kFontFamily = "WenQuanYi Micro Hei";
inline constexpr int kFontPointSize = 9;

inline long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// CPU time of the whole process since exec, all threads: what the start-up
// costs whatever else the machine is busy with.
inline double cpuMillis() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

inline std::int64_t wallNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Whether the probe was asked to time its phases one by one.
inline bool splitRequested(int argc, char* argv[]) {
    for (int i = 3; i < argc; ++i)
        if (std::strcmp(argv[i], "--split") == 0) return true;
    return false;
}

// Shows the window and waits (at most half a second) until the window system
// has exposed it, so it is on screen before the page request blocks.
inline void showUntilExposed(QWidget& window) {
    window.show();
    const QDeadlineTimer deadline(500);
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(static_cast<int>(deadline.remainingTime()));
    while (window.windowHandle() && !window.windowHandle()->isExposed() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents();
}

class Probe : public QApplication {
public:
    // launchNs: the launcher's clock reading just before the start, in
    // nanoseconds since the epoch.
    Probe(int& argc, char** argv, std::int64_t launchNs)
        : QApplication(argc, argv), launch_(launchNs) {}

    double sinceLaunch() const { return static_cast<double>(wallNanos() - launch_) / 1e6; }

    // The end of one phase; phases are printed in the order they end.
    void mark(const char* phase) { marks_.push_back({phase, sinceLaunch(), cpuMillis()}); }
    // The phase that ended when main() was entered (wall clock ns, CPU ms).
    void markLaunch(std::int64_t enteredNs, double enteredCpuMs) {
        marks_.push_back({"launch", static_cast<double>(enteredNs - launch_) / 1e6, enteredCpuMs});
    }

    // Loads the font database and the skin's font face with the glyphs of
    // the column titles, so that a split run shows what the font costs.
    void loadFonts() {
        (void)QFontDatabase::families();
        const QFontMetrics metrics(QFont(QString::fromLatin1(kFontFamily), kFontPointSize));
        (void)metrics.horizontalAdvance(QString::fromUtf8("网址书名最新章节作者时间"));
    }

    // The list whose first frame is waited for.
    void watch(QTreeView* list) { list_ = list; }

    // Once the load is over: waits for the first frame holding all of the
    // list's rows, then for the first trim (`trimTimer` fires it; the probe's
    // own slot runs after the trim's), and prints every figure. Returns the
    // process's exit status.
    int finish(QTimer* trimTimer) {
        const int rows = list_ ? list_->model()->rowCount() : 0;
        waitUntil([&] { return rows == 0 || firstFrameWith(rows); }, 10000);
        const std::optional<Frame> first = firstFrameWith(rows);
        long trimmedKb = -1;
        if (trimTimer != nullptr) {
            QObject::connect(trimTimer, &QTimer::timeout, this, [this, &trimmedKb] {
                trimmedKb = residentKilobytes();
                if (loop_ != nullptr) loop_->quit();
            });
            waitUntil([&] { return trimmedKb >= 0; }, 10000);
        }
        std::printf("rows %d\n", rows);
        std::printf("rows_digest %016llx\n", static_cast<unsigned long long>(digest()));
        if (list_) {
            const QFontInfo font(list_->font());
            std::printf("font %s %d\n", font.family().toUtf8().constData(), font.pointSize());
        }
        if (first) {
            std::printf("first_list_ms %.2f\n", first->ms);
            std::printf("cpu_ms_first_list %.2f\n", first->cpuMs);
            std::printf("rss_kb_first_list %ld\n", first->rssKb);
        }
        std::printf("rss_kb_after_trim %ld\n", trimmedKb);
        for (const Mark& m : marks_) std::printf("mark %s %.2f %.2f\n", m.phase, m.ms, m.cpuMs);
        std::fflush(stdout);
        return 0;
    }

    bool notify(QObject* receiver, QEvent* event) override {
        const bool listPaint =
            list_ != nullptr && event->type() == QEvent::Paint && receiver == list_->viewport();
        ++depth_;
        const bool result = QApplication::notify(receiver, event);
        --depth_;
        if (listPaint) {
            // Drawn; on screen once the repaint around it has flushed.
            pendingRows_ = list_->model()->rowCount();
            pendingDepth_ = depth_;
            pending_ = true;
        }
        if (pending_ && (depth_ < pendingDepth_ || pendingDepth_ == 0)) {
            pending_ = false;
            frames_.push_back({sinceLaunch(), cpuMillis(), pendingRows_, residentKilobytes()});
            if (loop_ != nullptr) loop_->quit();
        }
        return result;
    }

private:
    struct Mark {
        const char* phase;
        double ms;
        double cpuMs;
    };
    struct Frame {
        double ms;
        double cpuMs;
        int rows;
        long rssKb;
    };

    std::optional<Frame> firstFrameWith(int rows) const {
        for (const Frame& f : frames_)
            if (f.rows == rows && rows > 0) return f;
        return std::nullopt;
    }

    // Runs the event loop until done() holds; a new frame and the trim
    // wake it to look again.
    template <typename Done>
    void waitUntil(Done done, int timeoutMs) {
        QEventLoop loop;
        QDeadlineTimer deadline(timeoutMs);
        loop_ = &loop;
        while (!done() && !deadline.hasExpired()) {
            QTimer::singleShot(deadline.remainingTime(), &loop, &QEventLoop::quit);
            loop.exec();
        }
        loop_ = nullptr;
    }

    // FNV-1a over every row's address and cells, so the two probes can be
    // checked to show the same rows: the program keeps the address as row
    // data (kAddressRole), the baseline in a column of its own.
    std::uint64_t digest() const {
        std::uint64_t h = 1469598103934665603ULL;
        if (!list_) return h;
        const QAbstractItemModel* model = list_->model();
        const auto add = [&h](const QString& text) {
            const QByteArray cell = text.toUtf8() + '\x1f';
            for (const char ch : cell) {
                h ^= static_cast<unsigned char>(ch);
                h *= 1099511628211ULL;
            }
        };
        for (int r = 0; r < model->rowCount(); ++r) {
            const QVariant address = model->index(r, 0).data(kAddressRole);
            if (address.isValid()) add(address.toString());
            for (int c = 0; c < model->columnCount(); ++c)
                add(model->index(r, c).data().toString());
        }
        return h;
    }

    std::int64_t launch_;
    std::vector<Mark> marks_;
    std::vector<Frame> frames_;
    QTreeView* list_ = nullptr;
    QEventLoop* loop_ = nullptr;
    int depth_ = 0;
    bool pending_ = false;
    int pendingDepth_ = 0;
    int pendingRows_ = 0;
};

}  // namespace startup
