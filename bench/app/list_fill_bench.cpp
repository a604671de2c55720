// A long ranking page loaded by the main window (the request on Qt's loop, the
// rows cut a slice at a time, each slice added to the list's model in one
// batch) against the same page fetched and cut at once and added in one batch
// to a QTreeWidget of an item per row, the address in a column out of sight,
// in a window of the main window's size.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <memory>

#include "app/list_view.h"
#include "app/main_window.h"
#include "app/row_model.h"
#include "app/site_link.h"
#include "app/widget_text.h"
#include "catalogue/loaders.h"
#include "look/skin_setup.h"
#include "tests/support/fake_desktop.h"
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
    // Message boxes close at once, unseen: no run waits on a user.
    varnel::test::FakeDesktop desktop;
    varnel::look::SkinSetup skin;
    varnel::app::MainWindow window(site().link.catalogue(), {.desktop = desktop, .skin = skin});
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
    if (window.novelList()->rowCount() != kRows) state.SkipWithError("rows missing");
    state.counters["list_paints"] =
        benchmark::Counter(counter.paints, benchmark::Counter::kAvgIterations);
    state.counters["slices"] = benchmark::Counter(slices, benchmark::Counter::kAvgIterations);
}

void BM_ListFill_Baseline(benchmark::State& state) {
    QWidget window;
    window.setFixedSize(614, 376);
    auto* list = new QTreeWidget(&window);
    list->setGeometry(-202, 0, 816, 328);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setHeaderLabels({QStringLiteral("网址"), QStringLiteral("书名"),
                           QStringLiteral("最新章节"), QStringLiteral("作者"),
                           QStringLiteral("时间")});
    const int widths[] = {200, 110, 300, 100, 80};
    for (int c = 0; c < 5; ++c) list->setColumnWidth(c, widths[c]);
    window.show();
    settle();
    const varnel::catalogue::Site& rules = site().link.catalogue().site();
    const varnel::catalogue::ListPage page =
        varnel::catalogue::rankingPage(rules.rankingHomeAddress());
    for (auto _ : state) {
        {
            BatchSink sink(list);
            varnel::catalogue::loadPage(page, rules, sink, kRoomy);
        }
        settle();
    }
    if (list->topLevelItemCount() != kRows) state.SkipWithError("rows missing");
}

// The rows of a full ranking page (some 1,700), cut once.
const std::vector<varnel::catalogue::Row>& pageRows() {
    static const std::vector<varnel::catalogue::Row> rows = [] {
        struct Keep final : varnel::catalogue::ListSink {
            std::vector<varnel::catalogue::Row> rows;
            void clearRows() override { rows.clear(); }
            void appendRows(std::vector<varnel::catalogue::Row> batch) override {
                for (auto& row : batch) rows.push_back(std::move(row));
            }
            void showMessage(const Text&, const Text&) override {}
            void showFailure(const varnel::catalogue::LoadFailure&) override {}
        } keep;
        const varnel::catalogue::Site& rules = site().link.catalogue().site();
        varnel::catalogue::loadPage(varnel::catalogue::rankingPage(rules.rankingHomeAddress()),
                                    rules, keep, kRoomy);
        keep.rows.resize(std::min<std::size_t>(keep.rows.size(), 1700));
        return keep.rows;
    }();
    return rows;
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

// A screenful of the list asks for 18 rows of 4 cells each.
constexpr int kScreenRows = 18;

// The list's model keeps the text as the site sent it and converts each cell
// the view paints, when it paints it.
void BM_RowsKept(benchmark::State& state) {
    std::size_t kept = 0;
    double screenNs = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        varnel::app::RowModel model({"a", "b", "c", "d"});
        model.appendRows(pageRows());
        kept = heapInUse() - before;
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < kScreenRows; ++r)
            for (int c = 0; c < 4; ++c) benchmark::DoNotOptimize(model.index(r, c).data());
        screenNs =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count();
    }
    state.counters["kept_kib"] = static_cast<double>(kept) / 1024;
    state.counters["screenful_us"] = screenNs / 1000;
}

// The other way: every cell converted once, as the rows arrive.
void BM_RowsKept_Baseline(benchmark::State& state) {
    std::size_t kept = 0;
    double screenNs = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        std::vector<std::pair<Text, QStringList>> model;
        model.reserve(pageRows().size());
        for (const varnel::catalogue::Row& row : pageRows()) {
            QStringList cells;
            for (std::size_t c = 1; c < row.size(); ++c) cells << varnel::app::toQString(row[c]);
            model.emplace_back(row[0], std::move(cells));
        }
        kept = heapInUse() - before;
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < kScreenRows; ++r)
            for (int c = 0; c < 4; ++c) benchmark::DoNotOptimize(QVariant(model[r].second.at(c)));
        screenNs =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count();
    }
    state.counters["kept_kib"] = static_cast<double>(kept) / 1024;
    state.counters["screenful_us"] = screenNs / 1000;
}

BENCHMARK(BM_ListFill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RowsKept)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsKept_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFill_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theSite.reset();
    return 0;
}
