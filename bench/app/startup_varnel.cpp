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
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include "app/list_view.h"
#include "app/main_window.h"
#include "app/program_state.h"
#include "catalogue/loaders.h"
#include "look/engine/skin_format.h"
#include "look/engine/skin_style.h"
#include "look/memory_trim.h"
#include "look/skin_data.h"
#include "look/skin_setup.h"
#include "startup_common.h"
#include "web/fetch_page.h"

namespace {

using varnel::app::MainWindow;

// What SkinH_AttachRes does with skin 30 once the glass look is on.
void attachSkinStepByStep(startup::Probe& probe) {
    varnel::look::ensureSkinLibrary();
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

// MainWindow::start(), the creation handler, step by step.
void startStepByStep(MainWindow& window, startup::Probe& probe) {
    varnel::app::programState.rankingPage = 1;
    window.previousButton()->setEnabled(false);
    varnel::look::ensureSkinLibrary();
    probe.mark("engine_write");
    varnel::look::prepareSkinEngine();
    probe.mark("engine_load");
    attachSkinStepByStep(probe);

    startup::showUntilExposed(window);
    probe.mark("show");

    const varnel::Text page = varnel::web::fetchPage(
        window.site().rankingStartAddress(varnel::app::programState.rankingPage));
    probe.mark("request");
    {
        varnel::app::ListViewSink sink(window.novelList(), &window);
        varnel::catalogue::fillRankingList(page, window.site(), sink);
    }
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
    MainWindow window(base);
    probe.watch(window.novelList());
    probe.mark("window");
    if (split) {
        startStepByStep(window, probe);
    } else {
        window.start();
        probe.mark("start");
    }
    auto* trim = window.findChild<QTimer*>(QString::fromUtf8(varnel::look::kTrimTimerName),
                                           Qt::FindDirectChildrenOnly);
    return probe.finish(trim);
}
