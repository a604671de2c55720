// The program's own start-up, up to the first ranking list on screen and the
// first trim after it.
// Usage: startup_varnel BASE LAUNCH_NS [--split]
//
// Without --split the probe starts the program as main() does. With --split
// it runs the same steps one by one to time each: the font database and the
// skin's font face first, then start(), then the creation handler with the
// skin engine's own steps (unpack, palette, style sheet) done here in its
// order, and the first request apart from the fill.
#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <utility>
#include <vector>

#include "app/desktop.h"
#include "app/list_view_sink.h"
#include "app/main_window.h"
#include "app/program_state.h"
#include "app/row_model.h"
#include "app/site_link.h"
#include "catalogue/catalogue.h"
#include "catalogue/loaders.h"
#include "look/engine/skin_format.h"
#include "look/engine/skin_style.h"
#include "look/memory_trim.h"
#include "look/skin_data.h"
#include "look/skin_setup.h"
#include "startup_common.h"

namespace {

using varnel::app::MainWindow;

// What SkinH_AttachRes does with skin 30 once the glass look is on.
void attachSkinStepByStep(const varnel::look::SkinSetup& skin, startup::Probe& probe) {
    skin.ensureSkinLibrary();
    const auto packed = varnel::look::builtInSkins()[30 - 1];
    const std::vector<unsigned char> copy(packed.begin(), packed.end());
    const auto description = varnel::skin::unpack(copy.data(), static_cast<long long>(copy.size()));
    if (!description) return;
    const auto parsed = varnel::skin::parse(*description);
    if (!parsed.skin) return;
    probe.mark("skin_unpack");
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
    }
    QApplication::setPalette(varnel::skin::paletteFor(*parsed.skin, true));
    probe.mark("palette");
    qApp->setStyleSheet(varnel::skin::styleSheetFor(*parsed.skin, true));
    probe.mark("style_sheet");
}

// The window's list sink, marking the end of the request at the first rows
// (or the failure) the answer brings.
class MarkingSink final : public varnel::catalogue::ListSink {
public:
    MarkingSink(varnel::catalogue::ListSink& list, startup::Probe& probe)
        : list_(list), probe_(probe) {}
    void clearRows() override {
        answered();
        list_.clearRows();
    }
    void appendRows(std::vector<varnel::catalogue::Row> rows) override {
        answered();
        list_.appendRows(std::move(rows));
    }
    void showMessage(const varnel::Text& text, const varnel::Text& title) override {
        answered();
        list_.showMessage(text, title);
    }
    void showFailure(const varnel::catalogue::LoadFailure& failure) override {
        answered();
        list_.showFailure(failure);
    }

private:
    void answered() {
        if (!std::exchange(marked_, true)) probe_.mark("request");
    }
    varnel::catalogue::ListSink& list_;
    startup::Probe& probe_;
    bool marked_ = false;
};

// MainWindow::start(), the creation handler, step by step.
void startStepByStep(MainWindow& window, varnel::look::SkinSetup& skin,
                     varnel::app::Desktop& desktop, startup::Probe& probe) {
    varnel::app::programState.rankingPage = 1;
    window.previousButton()->setEnabled(false);
    skin.ensureSkinLibrary();
    probe.mark("engine_write");
    skin.prepareSkinEngine();
    probe.mark("engine_load");
    attachSkinStepByStep(skin, probe);

    window.setEnabled(true);
    startup::showUntilExposed(window);
    probe.mark("show");

    varnel::catalogue::Catalogue& catalogue = window.catalogue();
    varnel::app::ListViewSink sink(window.novelList(), &window, desktop);
    MarkingSink marking(sink, probe);
    sink.begin({});
    QEventLoop loop;
    const auto load = catalogue.load(
        varnel::catalogue::rankingPage(
            catalogue.site().rankingStartAddress(varnel::app::programState.rankingPage)),
        marking, [&loop] { loop.quit(); });
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    loop.exec();
    probe.mark("fill");
    QCoreApplication::processEvents();
    varnel::look::startMemoryTrim(&window);
    probe.mark("events");
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::int64_t entered = startup::wallNanos();
    const double enteredCpu = startup::cpuMillis();
    if (argc < 3) return 2;
    const std::string base = argv[1];
    const std::int64_t launch = std::atoll(argv[2]);
    const bool split = startup::splitRequested(argc, argv);
    varnel::app::registerExitCleanup();
    int qtArgc = 1;
    startup::Probe probe(qtArgc, argv, launch);
    probe.markLaunch(entered, enteredCpu);
    probe.mark("qapplication");
    if (split) {
        probe.loadFonts();
        probe.mark("fonts");
    }
    varnel::app::SiteLink link(base);
    varnel::app::SystemDesktop desktop;
    varnel::look::SkinSetup skin;
    MainWindow window(link.catalogue(), {.desktop = desktop, .skin = skin});
    probe.watch(window.novelList());
    probe.mark("window");
    if (split) {
        startStepByStep(window, skin, desktop, probe);
    } else {
        window.start();
        probe.mark("start");
        // The first page loads once the window is on screen.
        if (window.busy()) {
            QEventLoop loop;
            QObject::connect(&window, &MainWindow::idle, &loop, &QEventLoop::quit);
            QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    auto* trim = window.findChild<QTimer*>(QString::fromUtf8(varnel::look::kTrimTimerName),
                                           Qt::FindDirectChildrenOnly);
    return probe.finish(trim);
}

static_assert(startup::kAddressRole == varnel::app::RowModel::kAddressRole);
