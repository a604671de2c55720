#include "app/main_window.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "app/accessibility.h"
#include "app/controls.h"
#include "app/covered.h"
#include "app/defined_layout.h"
#include "app/failure_text.h"
#include "app/list_view.h"
#include "app/program_state.h"
#include "app/row_menu.h"
#include "app/search_window.h"
#include "app/widget_text.h"
#include "catalogue/loaders.h"
#include "look/skin_setup.h"

namespace varnel::app {

namespace {

// The client area holds the whole list, its scroll bar included (the list
// ends at x = 614); with a common frame and title bar the whole window
// measures about 625 x 413.
constexpr int kClientWidth = 614;
constexpr int kClientHeight = 376;
// A window that the window system has not shown by then loads its first page all the same.
constexpr int kExposeWaitMs = 500;

}  // namespace

MainWindow::MainWindow(catalogue::Catalogue& catalogue, const MainWindowContext& context,
                       QWidget* parent)
    : QWidget(parent),
      catalogue_(catalogue),
      desktop_(context.desktop),
      skin_(context.skin),
      trim_(context.trim),
      actions_([this] {
          unsetCursor();
          emit idle();
      }) {
    installAccessibility();
    setWindowTitle(caption("Varnel小说阅读软件"));
    move(50, 50);

    // The order they are made in is the tab order.
    latestButton_ = makeButton(this, "按钮_首页1", "最新更新", {480, 340, 123, 32});
    rankingButton_ = makeButton(this, "按钮_首页", "小说排行榜", {101, 341, 123, 32});
    searchButton_ = makeButton(this, "按钮_搜小说", "搜索小说", {5, 341, 88, 32});
    nextButton_ = makeButton(this, "按钮_下一页", "下一页", {336, 340, 80, 32});
    previousButton_ = makeButton(this, "按钮_上一页", "上一页", {237, 341, 80, 32});

    // Its frame lies just left of the client area, so the first column starts
    // at the window's edge. Each row's address is kept with the row, unshown.
    novelList_ =
        new ListView({{"书名", 110}, {"最新章节", 300}, {"作者", 100}, {"时间", 80}}, this);
    novelList_->setObjectName(QString::fromUtf8("超级列表框_小说"));
    novelList_->setGeometry(-2, 0, 616, 328);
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

    rowMenu_ = new RowMenu(this, novelList_, desktop_);

    sink_ = std::make_unique<ListViewSink>(novelList_, this, desktop_);

    // "上一页" starts as the creation handler leaves it, and no input reaches
    // a handler before that handler has run: the window takes none till then.
    previousButton_->setEnabled(false);
    setEnabled(false);

    connect(latestButton_, &QPushButton::clicked, this, &MainWindow::onLatestUpdates);
    connect(rankingButton_, &QPushButton::clicked, this, &MainWindow::onRankingHome);
    connect(searchButton_, &QPushButton::clicked, this, &MainWindow::onSearchNovels);
    connect(nextButton_, &QPushButton::clicked, this, &MainWindow::onNextPage);
    connect(previousButton_, &QPushButton::clicked, this, &MainWindow::onPreviousPage);
}

MainWindow::~MainWindow() = default;

QMenu* MainWindow::menu() const { return rowMenu_->menu(); }

QAction* MainWindow::visitAction() const { return rowMenu_->visitAction(); }

void MainWindow::start() { onCreated(); }

void MainWindow::onCreated() {
    if (created_) return;
    created_ = true;
    setEnabled(true);
    programState.rankingPage = 1;
    // The first page is resolved here, as a click's is when it is made.
    firstPage_ = programState.rankingPage;
    previousButton_->setEnabled(false);
    skin_.prepareSkinEngine();
    skin_.applySkin(30);
    // Shown once it wears the skin, so it is polished and painted once.
    firstLoadQueued_ = false;
    show();
    if (windowHandle() != nullptr && windowHandle()->isExposed()) {
        queueFirstLoad();
        return;
    }
    if (windowHandle() != nullptr) windowHandle()->installEventFilter(this);
    QTimer::singleShot(kExposeWaitMs, this, &MainWindow::queueFirstLoad);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed())
        queueFirstLoad();
    return QWidget::eventFilter(watched, event);
}

void MainWindow::queueFirstLoad() {
    if (firstLoadQueued_) return;
    firstLoadQueued_ = true;
    if (windowHandle() != nullptr) windowHandle()->removeEventFilter(this);
    if (!isVisible()) return;  // closed before it was ever shown
    actions_.add([this, page = firstPage_](const ActionQueue::Finish& finish) {
        loadList(catalogue::rankingPage(catalogue_.site().rankingStartAddress(page)),
                 rankingPageName(page), [this, finish] {
                     // Trimming starts once the first page is in.
                     if (!trimStarted_)
                         trimStarted_ = look::startMemoryTrim(this, std::nullopt, trim_);
                     finish();
                 });
    });
}

// The counters and "上一页" move with the click, as they do on a site that
// answers at once: a click that comes while a page loads finds them where the
// clicks before it left them, and "上一页" disabled takes no more clicks. The
// page waits its turn.
void MainWindow::onNextPage() {
    if (isCovered(this)) return;
    ProgramState& state = programState;
    state.backSteps = wrapAdd(state.backSteps, 1);
    state.rankingPage = wrapAdd(state.rankingPage, 1);
    previousButton_->setEnabled(state.backSteps > 0);
    queueRankingPage(state.rankingPage);
}

void MainWindow::onPreviousPage() {
    if (isCovered(this)) return;
    ProgramState& state = programState;
    state.backSteps = wrapAdd(state.backSteps, -1);
    state.rankingPage = wrapAdd(state.rankingPage, -1);
    if (state.backSteps > 0) {
        previousButton_->setEnabled(true);
    } else {
        previousButton_->setEnabled(false);
        state.backSteps = 0;
    }
    queueRankingPage(state.rankingPage);
}

void MainWindow::onRankingHome() {
    if (isCovered(this)) return;
    actions_.add([this](const ActionQueue::Finish& finish) {
        loadList(catalogue::rankingPage(catalogue_.site().rankingHomeAddress()), rankingPageName(1),
                 finish);
    });
}

void MainWindow::onLatestUpdates() {
    if (isCovered(this)) return;
    actions_.add([this](const ActionQueue::Finish& finish) {
        loadList(catalogue::latestUpdatesPage(catalogue_.site().latestUpdatesAddress()),
                 latestUpdatesName(), finish);
    });
}

void MainWindow::queueRankingPage(std::int32_t page) {
    actions_.add([this, page](const ActionQueue::Finish& finish) {
        loadList(catalogue::rankingPage(catalogue_.site().rankingPageAddress(page)),
                 rankingPageName(page), finish);
    });
}

void MainWindow::loadList(catalogue::ListPage page, Text name, ActionQueue::Finish finish) {
    setCursor(Qt::BusyCursor);
    sink_->begin(std::move(name));
    load_ = catalogue_.load(std::move(page), *sink_, [this, finish = std::move(finish)] {
        load_.reset();
        sink_->end();
        finish();
    });
}

void MainWindow::onSearchNovels() {
    if (isCovered(this)) return;
    // At once, over whatever loads: the main window's page goes on loading beneath.
    // Created afresh at each opening, without a parent; modal until closed.
    SearchWindow window(catalogue_, desktop_);
    emit searchWindowOpened(&window);
    window.exec();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Its loads end at once, and those that wait are dropped; a first page
    // not yet asked for never will be.
    firstLoadQueued_ = true;
    actions_.clear();
    load_.reset();
    sink_->end();
    unsetCursor();
    QWidget::closeEvent(event);
}

}  // namespace varnel::app
