// Renders both windows against a running site into PNG files, for the docs.
// Usage: app_screenshots BASE OUTPUT_DIR KEYWORD_UTF8 [NAME_SUFFIX]
// With a suffix (say "scale2" under QT_SCALE_FACTOR=2) it writes only
// main-SUFFIX.png and search-SUFFIX.png.
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "app/list_view.h"
#include "app/main_window.h"
#include "app/search_window.h"
#include "app/site_link.h"
#include "look/skin_setup.h"

namespace {

void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

// Turns the loop until the window's loads are over (a minute at most).
template <class Window>
void waitIdle(const Window& window) {
    if (!window.busy()) return;
    QEventLoop loop;
    QObject::connect(&window, &Window::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    loop.exec();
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
        std::fprintf(stderr, "usage: app_screenshots BASE OUTPUT_DIR KEYWORD_UTF8 [NAME_SUFFIX]\n");
        return 2;
    }
    const std::string base = argv[1];
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const QString keyword = QString::fromUtf8(argv[3]);
    const QString suffix =
        argc > 4 ? QStringLiteral("-") + QString::fromLocal8Bit(argv[4]) : QString();
    int qtArgc = 1;
    QApplication application(qtArgc, argv);

    varnel::app::SiteLink site(base);
    varnel::app::SystemDesktop desktop;
    varnel::look::SkinSetup skin;
    varnel::app::MainWindow main(site.catalogue(), {.desktop = desktop, .skin = skin});
    main.start();
    waitIdle(main);
    bool ok = save(main, dir + "/main" + suffix + ".png");
    // The same window in a few other skins, then back to the one users see.
    const std::vector<int> otherSkins =
        suffix.isEmpty() ? std::vector<int>{3, 12, 33} : std::vector<int>{};
    for (const int other : otherSkins) {
        skin.applySkin(other);
        ok = save(main, dir + QStringLiteral("/main-skin%1.png").arg(other, 2, 10, QChar('0'))) &&
             ok;
    }
    skin.applySkin(30);

    QObject::connect(
        &main, &varnel::app::MainWindow::searchWindowOpened,
        [&](varnel::app::SearchWindow* opened) {
            varnel::app::SearchWindow& search = *opened;
            QMetaObject::invokeMethod(
                &search,
                [&] {
                    search.keywordEdit()->setText(keyword);
                    search.searchButton()->click();
                    waitIdle(search);
                    search.resultList()->setCurrentIndex(search.resultList()->model()->index(0, 0));
                    ok = save(search, dir + "/search" + suffix + ".png") && ok;
                    search.close();
                },
                Qt::QueuedConnection);
        });
    main.searchButton()->click();
    return ok ? 0 : 1;
}
