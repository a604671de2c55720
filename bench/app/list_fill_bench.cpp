// A long ranking page loaded by the main window (the request on Qt's loop, the
// rows cut a slice at a time, each slice added to the list in one batch)
// against the same page fetched and cut at once and added in one batch.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

#include "app/list_view.h"
#include "app/main_window.h"
#include "app/site_link.h"
#include "app/toolkit.h"
#include "catalogue/loaders.h"
#include "tests/support/page_site.h"

namespace {

using varnel::Text;
using varnel::test::PageSite;

constexpr int kRows = 5000;

// The page (some 1.6 MB) is larger than the program reads of a page; what is
// measured here is the fill of its rows.
const varnel::catalogue::FetchPolicy kRoomy{.limits = {.maxBodyBytes = std::size_t{8} << 20}};

struct Site {
    PageSite server;
    varnel::app::SiteLink link{server.base(), kRoomy};
    Site() {
        const Text page =
            varnel::test::rankingPageText(server.base(), varnel::test::rankingRows("b", kRows));
        server.setPages(
            [page](const varnel::test::RecordedRequest&) -> const Text& { return page; });
    }
};

// Made on first use; gone before the application, whose loop the link runs on.
std::unique_ptr<Site> theSite;

Site& site() {
    if (!theSite) theSite = std::make_unique<Site>();
    return *theSite;
}

// Collects the rows and puts them in all at once at the end.
class BatchSink final : public varnel::catalogue::ListSink {
public:
    explicit BatchSink(QTreeWidget* list) : list_(list) {}
    ~BatchSink() override { list_->addTopLevelItems(rows_); }
    void clearRows() override {
        qDeleteAll(rows_);
        rows_.clear();
        list_->clear();
    }
    void appendRows(std::vector<varnel::catalogue::Row> rows) override {
        const int columns = list_->columnCount();
        for (const varnel::catalogue::Row& row : rows) {
            auto* item = new QTreeWidgetItem;
            for (int c = 0; c < columns && c < static_cast<int>(row.size()); ++c)
                item->setText(c, varnel::app::toQString(row[static_cast<std::size_t>(c)]));
            rows_.append(item);
        }
    }
    void showMessage(const Text&, const Text&) override {}
    void showFailure(const varnel::catalogue::LoadFailure&) override {}

private:
    QTreeWidget* list_;
    QList<QTreeWidgetItem*> rows_;
};

void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Turns the loop until the window's loads are over.
void waitIdle(const varnel::app::MainWindow& window) {
    if (!window.busy()) return;
    QEventLoop loop;
    QObject::connect(&window, &varnel::app::MainWindow::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts the list's repaints: a handful per fill, not one per row.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void BM_ListFill(benchmark::State& state) {
    varnel::app::MainWindow window(site().link.catalogue());
    window.show();
    settle();
    PaintCounter counter;
    window.novelList()->viewport()->installEventFilter(&counter);
    int slices = 0;
    QObject::connect(window.novelList()->model(), &QAbstractItemModel::rowsInserted, &window,
                     [&slices] { ++slices; });
    for (auto _ : state) {
        window.onRankingHome();
        waitIdle(window);
        settle();
    }
    if (window.novelList()->topLevelItemCount() != kRows) state.SkipWithError("rows missing");
    state.counters["list_paints"] =
        benchmark::Counter(counter.paints, benchmark::Counter::kAvgIterations);
    state.counters["slices"] = benchmark::Counter(slices, benchmark::Counter::kAvgIterations);
}

void BM_ListFill_Baseline(benchmark::State& state) {
    varnel::app::MainWindow window(site().link.catalogue());
    window.show();
    settle();
    const varnel::catalogue::Site& rules = site().link.catalogue().site();
    const varnel::catalogue::ListPage page =
        varnel::catalogue::rankingPage(rules.rankingHomeAddress());
    for (auto _ : state) {
        {
            BatchSink sink(window.novelList());
            varnel::catalogue::loadPage(page, rules, sink, kRoomy);
        }
        settle();
    }
    if (window.novelList()->topLevelItemCount() != kRows) state.SkipWithError("rows missing");
}

BENCHMARK(BM_ListFill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListFill_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    varnel::app::hooks().messageBox = [](const Text&, const Text&) {};
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theSite.reset();
    return 0;
}
