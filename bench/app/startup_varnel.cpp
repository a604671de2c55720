// The program's own start-up, up to the first ranking list on screen.
// Usage: startup_varnel BASE LAUNCH_NS
#include <QApplication>
#include <QTreeWidget>

#include "app/list_view.h"
#include "app/main_window.h"
#include "app/program_state.h"
#include "startup_common.h"

int main(int argc, char* argv[]) {
    if (argc < 3) return 2;
    const std::string base = argv[1];
    const char* launch = argv[2];
    int qtArgc = 1;
    varnel::app::registerExitCleanup();
    QApplication application(qtArgc, argv);
    varnel::app::MainWindow window(base);
    window.start();
    QCoreApplication::processEvents();
    startup::report(launch, window.novelList()->topLevelItemCount());
    return 0;
}
