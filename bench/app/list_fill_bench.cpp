// A long ranking page filled through the loader (events after every row, a
// repaint at most once a frame) against a batch fill of the same rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>
#include <memory>

#include "app/list_view.h"
#include "app/main_window.h"
#include "app/toolkit.h"
#include "catalogue/loaders.h"
#include "tests/support/page_site.h"
#include "web/fetch_settings.h"

namespace {

using varnel::Text;
using varnel::test::PageSite;

constexpr int kRows = 5000;

struct Site {
    PageSite server;
    Site() {
        // The page (some 1.6 MB) is larger than the program reads of a page;
        // what is measured here is the fill of its rows.
        varnel::web::FetchLimits limits = varnel::web::fetchLimits();
        limits.maxBodyBytes = std::size_t{8} << 20;
        varnel::web::setFetchLimits(limits);
        const Text page =
            varnel::test::rankingPageText(server.base(), varnel::test::rankingRows("b", kRows));
        server.setPages(
            [page](const varnel::test::RecordedRequest&) -> const Text& { return page; });
    }
};

Site& site() {
    static Site instance;
    return instance;
}

// Collects the rows and puts them in all at once at the end.
class BatchSink final : public varnel::catalogue::ListSink {
public:
    explicit BatchSink(QTreeWidget* list) : list_(list) {}
    ~BatchSink() override { list_->addTopLevelItems(rows_); }
    bool isGone() const override { return false; }
    void clearRows() override {
        qDeleteAll(rows_);
        rows_.clear();
        list_->clear();
    }
    int appendRow() override {
        rows_.append(new QTreeWidgetItem());
        return static_cast<int>(rows_.size()) - 1;
    }
    void setCell(int row, int column, const Text& text) override {
        rows_[row]->setText(column, varnel::app::toQString(text));
    }
    void processEvents() override {}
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

// Counts the list's repaints: a handful per fill, not one per row.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void BM_ListFill(benchmark::State& state) {
    varnel::app::MainWindow window(site().server.base());
    window.show();
    settle();
    PaintCounter counter;
    window.novelList()->viewport()->installEventFilter(&counter);
    for (auto _ : state) {
        window.onRankingHome();
        settle();
    }
    if (window.novelList()->topLevelItemCount() != kRows) state.SkipWithError("rows missing");
    state.counters["list_paints"] =
        benchmark::Counter(counter.paints, benchmark::Counter::kAvgIterations);
}

void BM_ListFill_Baseline(benchmark::State& state) {
    varnel::app::MainWindow window(site().server.base());
    window.show();
    settle();
    const Text address = window.site().rankingHomeAddress();
    for (auto _ : state) {
        {
            BatchSink sink(window.novelList());
            varnel::catalogue::loadRankingList(address, window.site(), sink);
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
