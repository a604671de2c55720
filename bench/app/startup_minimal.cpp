// The baseline: a bare Qt Widgets window with one list view, shown the same way.
// Usage: startup_minimal BASE LAUNCH_NS
#include <QApplication>
#include <QDeadlineTimer>
#include <QTreeWidget>
#include <QWidget>
#include <QWindow>

#include "startup_common.h"

int main(int argc, char* argv[]) {
    if (argc < 3) return 2;
    const char* launch = argv[2];
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QWidget window;
    window.resize(609, 376);
    auto* list = new QTreeWidget(&window);
    list->setGeometry(-202, 0, 816, 328);
    list->setColumnCount(5);
    window.show();
    const QDeadlineTimer deadline(500);
    do {
        QCoreApplication::processEvents();
    } while (window.windowHandle() && !window.windowHandle()->isExposed() &&
             !deadline.hasExpired());
    QCoreApplication::processEvents();
    startup::report(launch, list->topLevelItemCount());
    return 0;
}
