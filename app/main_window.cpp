#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "app/accessibility.h"
#include "app/defined_layout.h"
#include "app/failure_text.h"
#include "app/input_hold.h"
#include "app/list_view.h"
#include "app/program_state.h"
#include "app/search_window.h"
#include "app/toolkit.h"
#include "catalogue/loaders.h"
#include "look/memory_trim.h"
#include "look/skin_setup.h"

namespace varnel::app {

namespace {

// The client area holds the whole list, its scroll bar included (the list
// ends at x = 614); with a common frame and title bar the whole window
// measures about 625 x 413.
constexpr int kClientWidth = 614;
constexpr int kClientHeight = 376;

}  // namespace

MainWindow::MainWindow(Text siteBase, QWidget* parent)
    : QWidget(parent), site_(std::move(siteBase)) {
    installAccessibility();
    setWindowTitle(caption("Varnel小说阅读软件"));
    move(50, 50);

    // The order they are made in is the tab order.
    latestButton_ = makeButton(this, "按钮_首页1", "最新更新", 480, 340, 123, 32);
    rankingButton_ = makeButton(this, "按钮_首页", "小说排行榜", 101, 341, 123, 32);
    searchButton_ = makeButton(this, "按钮_搜小说", "搜索小说", 5, 341, 88, 32);
    nextButton_ = makeButton(this, "按钮_下一页", "下一页", 336, 340, 80, 32);
    previousButton_ = makeButton(this, "按钮_上一页", "上一页", 237, 341, 80, 32);

    // Column 0 (the address) lies left of the client area, out of sight.
    novelList_ = new ListView(
        {{"网址", 200}, {"书名", 110}, {"最新章节", 300}, {"作者", 100}, {"时间", 80}}, this);
    novelList_->setObjectName(QString::fromUtf8("超级列表框_小说"));
    novelList_->setGeometry(-202, 0, 816, 328);
    // Named by the page it shows once one has loaded.
    novelList_->setAccessibleName(toQString(rankingName()));

    // The places above are the definition; a font too large for it scales it.
    layout_ = new DefinedLayout(this, QSize(kClientWidth, kClientHeight));
    for (QWidget* control :
         std::initializer_list<QWidget*>{latestButton_, rankingButton_, searchButton_, nextButton_,
                                         previousButton_, novelList_}) {
        layout_->add(control);
    }
    layout_->addColumns(novelList_);
    layout_->fit();

    menu_ = new QMenu(caption("菜单"), this);
    menu_->setObjectName(QString::fromUtf8("菜单"));
    visitAction_ = menu_->addAction(caption("访问网址"));

    // "上一页" starts as the creation handler leaves it, and no input reaches
    // a handler before that handler has run.
    previousButton_->setEnabled(false);
    qApp->installEventFilter(this);

    connect(latestButton_, &QPushButton::clicked, this, &MainWindow::onLatestUpdates);
    connect(rankingButton_, &QPushButton::clicked, this, &MainWindow::onRankingHome);
    connect(searchButton_, &QPushButton::clicked, this, &MainWindow::onSearchNovels);
    connect(nextButton_, &QPushButton::clicked, this, &MainWindow::onNextPage);
    connect(previousButton_, &QPushButton::clicked, this, &MainWindow::onPreviousPage);
    connect(novelList_, &ListView::rightButtonPressed, this, &MainWindow::onListRightButton);
    connect(novelList_, &ListView::menuKeyPressed, this, &MainWindow::onListMenuKey);
    connect(novelList_, &ListView::rowOpened, this, &MainWindow::onRowOpened);
    connect(visitAction_, &QAction::triggered, this, &MainWindow::onVisitAddress);
}

void MainWindow::start() { onCreated(); }

bool MainWindow::showBeforeLoading() {
    show();
    // Sleep until the window system exposes the window (the expose paints
    // it), waking at the latest when the deadline's timer fires.
    const QDeadlineTimer deadline(500);
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(static_cast<int>(deadline.remainingTime()));
    while (windowHandle() && !windowHandle()->isExposed() && !deadline.hasExpired() &&
           !isClosed(this)) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents();
    return !isClosed(this);
}

void MainWindow::onCreated() {
    InputHold::handle(this, [this] {
        created_ = true;
        qApp->removeEventFilter(this);
        programState.rankingPage = 1;
        previousButton_->setEnabled(false);
        look::prepareSkinEngine();
        look::applySkin(30);
        // Shown once it wears the skin, so it is polished and painted once, and
        // before the first request blocks, so the user sees it while page 1 loads.
        if (!showBeforeLoading()) return;
        loadRanking(site_.rankingStartAddress(programState.rankingPage), programState.rankingPage);
        processEvents();
        look::startMemoryTrim(this);
    });
}

void MainWindow::onNextPage() {
    InputHold::handle(this, [this] {
        ProgramState& state = programState;
        state.backSteps = wrapAdd(state.backSteps, 1);
        state.rankingPage = wrapAdd(state.rankingPage, 1);
        previousButton_->setEnabled(state.backSteps > 0);
        loadRanking(site_.rankingPageAddress(state.rankingPage), state.rankingPage);
        processEvents();
    });
}

void MainWindow::onPreviousPage() {
    InputHold::handle(this, [this] {
        ProgramState& state = programState;
        state.backSteps = wrapAdd(state.backSteps, -1);
        state.rankingPage = wrapAdd(state.rankingPage, -1);
        if (state.backSteps > 0) {
            previousButton_->setEnabled(true);
        } else {
            previousButton_->setEnabled(false);
            state.backSteps = 0;
        }
        loadRanking(site_.rankingPageAddress(state.rankingPage), state.rankingPage);
        processEvents();
    });
}

void MainWindow::onRankingHome() {
    InputHold::handle(this, [this] { loadRanking(site_.rankingHomeAddress(), 1); });
}

void MainWindow::onLatestUpdates() {
    InputHold::handle(this, [this] {
        const Text address = site_.latestUpdatesAddress();
        ListViewSink sink(novelList_, this, latestUpdatesName());
        catalogue::loadLatestUpdates(address, site_, sink);
    });
}

void MainWindow::onSearchNovels() {
    // Input is not held while it is open: it is the search window's.
    InputHold::handle(
        this,
        [this] {
            // Created afresh at each opening, without a parent; modal until closed.
            SearchWindow window(site_.base());
            if (hooks().searchWindowOpened) hooks().searchWindowOpened(window);
            window.exec();
        },
        InputHold::While::kFree);
}

void MainWindow::onListRightButton() {
    InputHold::handle(
        this,
        [this] {
            if (novelList_->selectedRow() == -1) return;
            menu_->popup(QCursor::pos());
        },
        InputHold::While::kFree);
}

void MainWindow::onVisitAddress() {
    InputHold::handle(
        this,
        [this] {
            // A page loaded since the menu opened took the row away: nothing to open.
            const int row = novelList_->selectedRow();
            if (row != -1) openInBrowser(novelList_->cellText(row, 0));
        },
        InputHold::While::kFree);
}

void MainWindow::onListMenuKey() {
    InputHold::handle(
        this,
        [this] {
            if (novelList_->selectedRow() == -1 || menu_->isVisible()) return;
            menu_->popup(novelList_->selectedRowMenuPosition());
        },
        InputHold::While::kFree);
}

void MainWindow::onRowOpened() {
    InputHold::handle(
        this,
        [this] {
            if (novelList_->selectedRow() != -1)
                openInBrowser(novelList_->cellText(novelList_->selectedRow(), 0));
        },
        InputHold::While::kFree);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    markClosed(this);
    QWidget::closeEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!created_ && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::loadRanking(const Text& address, std::int32_t page) {
    ListViewSink sink(novelList_, this, rankingPageName(page));
    catalogue::loadRankingList(address, site_, sink);
}

}  // namespace varnel::app
