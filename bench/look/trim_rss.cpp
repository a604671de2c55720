// Resident memory of a process holding a skinned window, before and after a trim.
//
//   look_trim_rss [ROWS]     (run with QT_QPA_PLATFORM=offscreen, or under X)
//
// Fills the window's list with ROWS rows (20000 by default) and clears it again,
// as paging through the ranking does, then prints VmRSS after the clearing and
// after trimWorkingSet().
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "look/memory_trim.h"
#include "look/skin_setup.h"

namespace {

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 20000;

    // The engine is written to a scratch directory, as on a first start.
    QTemporaryDir scratch;
    varnel::look::SkinSetup skin(scratch.path().toStdString());
    QWidget window;
    window.resize(625, 413);
    auto* list = new QTreeWidget(&window);
    list->setGeometry(0, 0, 625, 330);
    list->setColumnCount(5);
    new QPushButton(QStringLiteral("button"), &window);
    skin.prepareSkinEngine();
    skin.applySkin(30);
    window.show();
    QCoreApplication::processEvents();
    const long skinned = residentKiB();

    for (int i = 0; i < rows; ++i) {
        auto* item = new QTreeWidgetItem(list);
        for (int c = 0; c < 5; ++c) {
            item->setText(c,
                          QStringLiteral("http://127.0.0.1/book/%1/chapter-%2.html").arg(i).arg(c));
        }
    }
    QCoreApplication::processEvents();
    const long filled = residentKiB();
    list->clear();
    QCoreApplication::processEvents();
    const long cleared = residentKiB();
    varnel::look::trimWorkingSet();
    const long trimmed = residentKiB();

    std::printf(
        "VmRSS kB: skinned window %ld, with %d rows %ld, rows cleared %ld, after trim %ld\n",
        skinned, rows, filled, cleared, trimmed);
    return 0;
}
