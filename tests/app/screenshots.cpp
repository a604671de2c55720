// Renders both windows against a running site into PNG files, for the docs.
// Usage: app_screenshots BASE OUTPUT_DIR KEYWORD_UTF8
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <string>

#include "app/list_view.h"
#include "app/main_window.h"
#include "app/search_window.h"
#include "app/toolkit.h"
#include "look/skin_setup.h"

namespace {

void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

bool save(QWidget& window, const QString& path) {
    settle();
    const bool ok = window.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: app_screenshots BASE OUTPUT_DIR KEYWORD_UTF8\n");
        return 2;
    }
    const std::string base = argv[1];
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const QString keyword = QString::fromUtf8(argv[3]);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);

    varnel::app::MainWindow main(base);
    main.start();
    bool ok = save(main, dir + "/main.png");
    // The same window in a few other skins, then back to the one users see.
    for (const int skin : {3, 12, 33}) {
        varnel::look::applySkin(skin);
        ok =
            save(main, dir + QStringLiteral("/main-skin%1.png").arg(skin, 2, 10, QChar('0'))) && ok;
    }
    varnel::look::applySkin(30);

    varnel::app::hooks().searchWindowOpened = [&](QDialog& dialog) {
        auto& search = static_cast<varnel::app::SearchWindow&>(dialog);
        QTimer::singleShot(100, &search, [&] {
            search.keywordEdit()->setText(keyword);
            search.searchButton()->click();
            search.resultList()->setCurrentItem(search.resultList()->topLevelItem(0));
            ok = save(search, dir + "/search.png") && ok;
            search.close();
        });
    };
    main.searchButton()->click();
    return ok ? 0 : 1;
}
