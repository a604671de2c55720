// Start-up: the exit clean-up, the main window as the start window, the loop.
#include <QApplication>

#include "app/main_window.h"
#include "app/program_state.h"
#include "app/toolkit.h"

int main(int argc, char* argv[]) {
    varnel::app::registerExitCleanup();
    // Qt reads only its own platform arguments here; the program reads none.
    QApplication application(argc, argv);
    varnel::app::MainWindow window(VARNEL_SITE_BASE);
    window.start();
    // Closed while page 1 was loading: there is no loop left to run.
    if (varnel::app::isClosed(&window)) return 0;
    return QApplication::exec();
}
