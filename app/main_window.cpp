#include "app/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "app/list_view.h"
#include "app/program_state.h"
#include "app/search_window.h"
#include "app/toolkit.h"
#include "catalogue/loaders.h"
#include "look/memory_trim.h"
#include "look/skin_setup.h"

namespace varnel::app {

namespace {

// Every button fits with a few pixels to spare; with a common frame and title
// bar the whole window measures about 625 x 413.
constexpr int kClientWidth = 609;
constexpr int kClientHeight = 376;

}  // namespace

MainWindow::MainWindow(Text siteBase, QWidget* parent)
    : QWidget(parent), site_(std::move(siteBase)) {
    setWindowTitle(caption("Varnel小说阅读软件"));
    setFixedSize(kClientWidth, kClientHeight);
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

    menu_ = new QMenu(caption("菜单"), this);
    menu_->setObjectName(QString::fromUtf8("菜单"));
    visitAction_ = menu_->addAction(caption("访问网址"));

    connect(latestButton_, &QPushButton::clicked, this, &MainWindow::onLatestUpdates);
    connect(rankingButton_, &QPushButton::clicked, this, &MainWindow::onRankingHome);
    connect(searchButton_, &QPushButton::clicked, this, &MainWindow::onSearchNovels);
    connect(nextButton_, &QPushButton::clicked, this, &MainWindow::onNextPage);
    connect(previousButton_, &QPushButton::clicked, this, &MainWindow::onPreviousPage);
    connect(novelList_, &ListView::rightButtonPressed, this, &MainWindow::onListRightButton);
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
    programState.rankingPage = 1;
    previousButton_->setEnabled(false);
    look::prepareSkinEngine();
    look::applySkin(30);
    // Shown once it wears the skin, so it is polished and painted once, and
    // before the first request blocks, so the user sees it while page 1 loads.
    if (!showBeforeLoading()) return;
    loadRanking(site_.rankingStartAddress(programState.rankingPage));
    processEvents();
    look::startMemoryTrim(this);
}

void MainWindow::onNextPage() {
    ProgramState& state = programState;
    state.backSteps = wrapAdd(state.backSteps, 1);
    state.rankingPage = wrapAdd(state.rankingPage, 1);
    previousButton_->setEnabled(state.backSteps > 0);
    loadRanking(site_.rankingPageAddress(state.rankingPage));
    processEvents();
}

void MainWindow::onPreviousPage() {
    ProgramState& state = programState;
    state.backSteps = wrapAdd(state.backSteps, -1);
    state.rankingPage = wrapAdd(state.rankingPage, -1);
    if (state.backSteps > 0) {
        previousButton_->setEnabled(true);
    } else {
        previousButton_->setEnabled(false);
        state.backSteps = 0;
    }
    loadRanking(site_.rankingPageAddress(state.rankingPage));
    processEvents();
}

void MainWindow::onRankingHome() { loadRanking(site_.rankingHomeAddress()); }

void MainWindow::onLatestUpdates() {
    const Text address = site_.latestUpdatesAddress();
    ListViewSink sink(novelList_, this);
    catalogue::loadLatestUpdates(address, site_, sink);
}

void MainWindow::onSearchNovels() {
    // Created afresh at each opening, without a parent; modal until closed.
    SearchWindow window(site_.base());
    if (hooks().searchWindowOpened) hooks().searchWindowOpened(window);
    window.exec();
}

void MainWindow::onListRightButton() {
    if (novelList_->selectedRow() == -1) return;
    menu_->popup(QCursor::pos());
}

void MainWindow::onVisitAddress() {
    openInBrowser(novelList_->cellText(novelList_->selectedRow(), 0));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    markClosed(this);
    QWidget::closeEvent(event);
}

void MainWindow::loadRanking(const Text& address) {
    ListViewSink sink(novelList_, this);
    catalogue::loadRankingList(address, site_, sink);
}

}  // namespace varnel::app
