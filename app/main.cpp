// Start-up: the exit clean-up, the main window as the start window, the loop.
#include <QApplication>
#include <QIcon>

#include "app/desktop.h"
#include "app/main_window.h"
#include "app/program_state.h"
#include "app/qt_translation.h"
#include "app/site_link.h"
#include "app/terminate.h"
#include "look/memory_trim.h"
#include "look/skin_setup.h"

int main(int argc, char* argv[]) {
    varnel::app::registerExitCleanup();
    // Qt reads only its own platform arguments here; the program reads none.
    QApplication application(argc, argv);
    // Qt's own texts in the program's language, for the program's life; English
    // when the translation is not installed.
    const auto qtTexts = varnel::app::installQtTranslation();
    // The names the desktop knows the program by: its menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(VARNEL_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(VARNEL_APP_ID)));
    varnel::app::closeWindowsOnTerminate();
    varnel::app::SiteLink site(VARNEL_SITE_BASE);
    varnel::app::SystemDesktop desktop;
    // The skin engine lives beside the program, the trim hands memory back.
    varnel::look::SkinSetup skin;
    varnel::app::MainWindow window(
        site.catalogue(), {.desktop = desktop, .skin = skin, .trim = varnel::look::trimWorkingSet});
    window.start();
    return QApplication::exec();
}
