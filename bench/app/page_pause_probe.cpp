// The longest pause of the event loop while the real windows load one page,
// from the request's start to the last row shown, and the resident memory the
// load takes above the window's idle figure. The pages are the hostile ones a
// site could send, each as large as the body bound lets through, and an
// ordinary page of 30 rows; bench/app/page_pause.py runs one process per page
// and load, interleaved, and prints the table.
//
// Usage: page_pause_probe PAGE [BYTES]
//   PAGE: ordinary | marks | search_row | ranking | openings | noise
//   BYTES: the page's size; the body bound when not given.
// Prints one line of name=value figures.
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <string>

#include "app/list_view.h"
#include "app/main_window.h"
#include "app/search_window.h"
#include "app/site_link.h"
#include "look/memory_trim.h"
#include "look/skin_setup.h"
#include "tests/support/fake_desktop.h"
#include "tests/support/page_site.h"
#include "text/codepage.h"
#include "web/fetch_page.h"

namespace {

using varnel::Text;
using Clock = std::chrono::steady_clock;

enum class Page { kOrdinary, kMarks, kSearchRow, kRanking, kOpenings, kNoise };

struct PageKind {
    const char* name;
    Page page;
};
constexpr PageKind kPages[] = {
    {"ordinary", Page::kOrdinary}, {"marks", Page::kMarks},       {"search_row", Page::kSearchRow},
    {"ranking", Page::kRanking},   {"openings", Page::kOpenings}, {"noise", Page::kNoise},
};

// The site's answers: the first ranking and search pages (the warm-up) are
// ordinary; every other page asked for is the page under test.
struct Pages {
    Text ordinaryRanking;
    Text ordinarySearch;
    Text page;
    bool utf8 = false;
};

// At most `bytes` bytes of `unit` after `head`, then `tail`.
Text filled(const Text& head, const Text& unit, const Text& tail, std::size_t bytes) {
    Text page = head;
    const std::size_t room =
        bytes > head.size() + tail.size() ? bytes - head.size() - tail.size() : 0;
    page.reserve(bytes);
    for (std::size_t n = room / unit.size(); n > 0; --n) page += unit;
    return page + tail;
}

// As many ranking rows as fit in `bytes`.
Text fullRankingPage(const Text& base, std::size_t bytes) {
    const std::size_t one =
        varnel::test::rankingPageText(base, varnel::test::rankingRows("r", 1)).size();
    const std::size_t two =
        varnel::test::rankingPageText(base, varnel::test::rankingRows("r", 2)).size();
    int n = static_cast<int>((bytes - (one - (two - one))) / (two - one));
    Text page;
    for (;; --n) {
        page = varnel::test::rankingPageText(base, varnel::test::rankingRows("r", n));
        if (page.size() <= bytes) return page;
    }
}

Pages makePages(Page kind, const Text& base, std::size_t bytes) {
    Pages pages;
    pages.ordinaryRanking = varnel::test::rankingPageText(base, varnel::test::rankingRows("o", 30));
    pages.ordinarySearch = varnel::test::searchPageText(base, varnel::test::searchRows("o", 30));
    switch (kind) {
        case Page::kOrdinary:
            pages.page = varnel::test::rankingPageText(base, varnel::test::rankingRows("p", 30));
            break;
        case Page::kMarks:
            // One letter and then marks of two classes in turn (U+0301,
            // U+0316): one character with its marks, as long as the page.
            pages.utf8 = true;
            pages.page = filled("<html><head><meta charset=\"utf-8\"></head><body>a",
                                "\xCC\x81\xCC\x96", "", bytes);
            break;
        case Page::kSearchRow:
            // One search row whose title is highlight markup all the way.
            pages.page = filled("<a href=\"" + base + "book/1/\">",
                                "<font color=\"green\"><strong>k</strong></font>",
                                "</a></span>\n\t <span>" + varnel::utf8ToGbk("作者：") +
                                    "<a href=x;\">ab</a></span>",
                                bytes);
            break;
        case Page::kRanking:
            pages.page = fullRankingPage(base, bytes);
            break;
        case Page::kOpenings:
            pages.page = filled("", "<a href=\"" + base, "", bytes);
            break;
        case Page::kNoise: {
            std::mt19937 random(21);
            std::uniform_int_distribution<int> byte(1, 255);
            pages.page.resize(bytes);
            for (char& c : pages.page) c = static_cast<char>(byte(random));
            break;
        }
    }
    if (pages.utf8) {
        pages.ordinaryRanking = varnel::gbkToUtf8(pages.ordinaryRanking);
        pages.ordinarySearch = varnel::gbkToUtf8(pages.ordinarySearch);
    }
    return pages;
}

// The site runs in a child process, so its copies of the page are not in the
// figures. Returns the site's base address; the child ends with the parent.
Text startSite(Page kind, std::size_t bytes) {
    int toParent[2];
    int fromParent[2];
    if (pipe(toParent) != 0 || pipe(fromParent) != 0) std::exit(2);
    const pid_t child = fork();
    if (child < 0) std::exit(2);
    if (child == 0) {
        close(toParent[0]);
        close(fromParent[1]);
        varnel::test::PageSite site;
        const Pages pages = makePages(kind, site.base(), bytes);
        site.setContentType(pages.utf8 ? "text/html; charset=utf-8" : "text/html; charset=gbk");
        site.setPages([&pages](const varnel::test::RecordedRequest& request) -> Text {
            const std::string& target = request.target;
            const bool first = target.find("page=1") != std::string::npos &&
                               target.find("last_update") == std::string::npos;
            if (!first) return pages.page;
            return target.find("search") != std::string::npos ? pages.ordinarySearch
                                                              : pages.ordinaryRanking;
        });
        const std::string base = site.base();
        if (write(toParent[1], base.data(), base.size()) != static_cast<ssize_t>(base.size()))
            _exit(2);
        close(toParent[1]);
        char c = 0;
        while (read(fromParent[0], &c, 1) > 0) {
        }
        site.stop();
        _exit(0);
    }
    close(toParent[1]);
    close(fromParent[0]);  // the write end stays open until this process ends
    std::string base;
    char buffer[256];
    for (ssize_t n = 0; (n = read(toParent[0], buffer, sizeof buffer)) > 0;) base.append(buffer, n);
    close(toParent[0]);
    if (base.empty()) std::exit(2);
    return base;
}

long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length);
    }
    return -1;
}

// The peak resident figure starts again from the present one.
bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    return static_cast<bool>(clear);
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Gaps between turns of the event loop: a zero-interval timer fires once a
// turn. The longest gap in wall time (what the user waits, other programs'
// time included), and the longest in the thread's CPU time (the program's
// own work between two turns, whatever else runs).
class TurnGaps {
public:
    TurnGaps() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { turn(); });
    }
    void start() {
        last_ = Clock::now();
        lastCpu_ = threadCpuMs();
        timer_.start();
    }
    void stop() {
        turn();
        timer_.stop();
    }
    double longestMs() const { return longest_; }
    double longestCpuMs() const { return longestCpu_; }
    int turns() const { return turns_; }

private:
    void turn() {
        const Clock::time_point now = Clock::now();
        const double cpu = threadCpuMs();
        longest_ =
            std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
        longestCpu_ = std::max(longestCpu_, cpu - lastCpu_);
        last_ = now;
        lastCpu_ = cpu;
        ++turns_;
    }

    QTimer timer_;
    Clock::time_point last_;
    double lastCpu_ = 0;
    double longest_ = 0;
    double longestCpu_ = 0;
    int turns_ = 0;
};

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Turns the loop until the window's loads are over.
template <class Window>
void waitIdle(const Window& window) {
    if (!window.busy()) return;
    QEventLoop loop;
    QObject::connect(&window, &Window::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: page_pause_probe PAGE [BYTES]\n");
        return 2;
    }
    const auto* kind = std::find_if(std::begin(kPages), std::end(kPages), [&](const PageKind& k) {
        return std::strcmp(k.name, argv[1]) == 0;
    });
    if (kind == std::end(kPages)) {
        std::fprintf(stderr, "page_pause_probe: no page %s\n", argv[1]);
        return 2;
    }
    const std::size_t bound = varnel::web::FetchLimits{}.maxBodyBytes;
    const std::size_t bytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : bound;
    // Before any thread of this process starts.
    const Text base = startSite(kind->page, bytes);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    // The program as it starts: the main window in its skin, with page 1 of
    // the ranking; for a search page, the search window with its page 1.
    varnel::app::SiteLink link(base);
    // Message boxes close at once, unseen: no run waits on a user.
    varnel::test::FakeDesktop desktop;
    varnel::look::SkinSetup skin;
    varnel::app::MainWindow mainWindow(link.catalogue(), {.desktop = desktop, .skin = skin});
    mainWindow.start();
    waitIdle(mainWindow);
    settle();
    std::unique_ptr<varnel::app::SearchWindow> searchWindow;
    varnel::app::ListView* list = mainWindow.novelList();
    if (kind->page == Page::kSearchRow) {
        searchWindow =
            std::make_unique<varnel::app::SearchWindow>(link.catalogue(), desktop, &mainWindow);
        searchWindow->show();
        settle();
        searchWindow->onFirstPage();
        waitIdle(*searchWindow);
        settle();
        list = searchWindow->resultList();
    }
    const int warmRows = list->rowCount();

    const long idle = statusKilobytes("VmRSS:");
    const bool peakReset = resetPeak();
    TurnGaps gaps;
    const Clock::time_point started = Clock::now();
    gaps.start();
    switch (kind->page) {
        case Page::kMarks:
            mainWindow.onLatestUpdates();
            waitIdle(mainWindow);
            break;
        case Page::kSearchRow:
            searchWindow->onNextPage();
            waitIdle(*searchWindow);
            break;
        default:
            mainWindow.onNextPage();
            waitIdle(mainWindow);
            break;
    }
    // The last rows are painted in the turn after the load.
    QCoreApplication::processEvents();
    gaps.stop();
    const double totalMs =
        std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    const long peak = statusKilobytes("VmHWM:");
    // What the load leaves behind: the rows, once the program's own trim has
    // returned what was freed. Read when its timer next fires, after the trim,
    // which was connected first.
    long after = -1;
    if (auto* trim = mainWindow.findChild<QTimer*>(QString::fromUtf8(varnel::look::kTrimTimerName),
                                                   Qt::FindDirectChildrenOnly)) {
        QEventLoop loop;
        QObject::connect(trim, &QTimer::timeout, &loop, [&] {
            after = statusKilobytes("VmRSS:");
            loop.quit();
        });
        loop.exec();
    }

    std::printf(
        "page=%s bytes=%zu bound=%zu rows=%d warm_rows=%d longest_pause_ms=%.2f "
        "longest_cpu_pause_ms=%.2f turns=%d total_ms=%.1f idle_kib=%ld peak_kib=%ld "
        "after_kib=%ld peak_reset=%d\n",
        kind->name, bytes, bound, list->rowCount(), warmRows, gaps.longestMs(), gaps.longestCpuMs(),
        gaps.turns(), totalMs, idle, peak, after, peakReset ? 1 : 0);
    return 0;
}
