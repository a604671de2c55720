#include "app/search_window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "app/accessibility.h"
#include "app/controls.h"
#include "app/covered.h"
#include "app/defined_layout.h"
#include "app/failure_text.h"
#include "app/page_number_label.h"
#include "app/program_state.h"
#include "app/row_menu.h"
#include "app/widget_text.h"
#include "catalogue/loaders.h"

namespace varnel::app {

namespace {

// Every control fits with a few pixels to spare; with a dialog frame and title
// bar the whole window measures about 388 x 289.
constexpr int kClientWidth = 377;
constexpr int kClientHeight = 260;

}  // namespace

SearchWindow::SearchWindow(catalogue::Catalogue& catalogue, Desktop& desktop, QWidget* parent)
    : QDialog(parent), catalogue_(catalogue), actions_([this] {
          unsetCursor();
          emit idle();
      }) {
    installAccessibility();
    setWindowTitle(caption("Varnel小说搜索"));
    move(50, 50);

    // The order they are made in is the tab order.
    pageLabel_ = new PageNumberLabel(this);
    pageLabel_->setObjectName(QString::fromUtf8("标签_页数"));
    pageLabel_->setGeometry(286, 203, 24, 16);
    pageCaption_ = makeLabel(this, "标签2", "页数：", {248, 204, 40, 16});
    previousButton_ = makeButton(this, "按钮_上", "上一页", {236, 224, 64, 32});
    nextButton_ = makeButton(this, "按钮_下", "下一页", {309, 224, 64, 32});
    // Its frame lies just left of the client area, so the first column starts
    // at the window's edge. Each row's address is kept with the row, unshown.
    resultList_ = new ListView({{"书名", 200}, {"作者", 160}}, this);
    resultList_->setObjectName(QString::fromUtf8("超级列表框_搜小说"));
    resultList_->setGeometry(-1, 0, 376, 200);
    searchButton_ = makeButton(this, "按钮_小说", "搜索小说", {162, 224, 64, 32});
    keywordEdit_ = new QLineEdit(this);
    keywordEdit_->setObjectName(QString::fromUtf8("编辑框_小说"));
    keywordEdit_->setGeometry(46, 229, 108, 24);
    keywordCaption_ = makeLabel(this, "标签1", "小说名：", {2, 224, 44, 32});
    // What a screen reader names the controls by: the keyword box by its
    // caption, the page number by what it counts, the list by what it shows.
    keywordCaption_->setBuddy(keywordEdit_);
    pageLabel_->setAccessibleName(caption("页数"));
    resultList_->setAccessibleName(toQString(searchResultsName()));

    // The places above are the definition; a font too large for it scales it.
    // The page label is fitted for two-digit page numbers.
    layout_ = new DefinedLayout(this, QSize(kClientWidth, kClientHeight));
    layout_->add(pageLabel_, QStringLiteral("99"));
    for (QWidget* control :
         std::initializer_list<QWidget*>{pageCaption_, previousButton_, nextButton_, resultList_,
                                         searchButton_, keywordEdit_, keywordCaption_}) {
        layout_->add(control);
    }
    layout_->addColumns(resultList_);
    layout_->fit();
    sink_ = std::make_unique<ListViewSink>(resultList_, this, desktop, FailureShown::kMessageBox);

    rowMenu_ = new RowMenu(this, resultList_, desktop);
    firstPageAction_ = rowMenu_->menu()->addAction(caption("返回第一页"));

    // Typing goes to the keyword box at once; Tab then runs through the row
    // of controls under it, left to right, and on to the list.
    setTabOrder(keywordEdit_, searchButton_);
    setTabOrder(searchButton_, previousButton_);
    setTabOrder(previousButton_, nextButton_);
    setTabOrder(nextButton_, resultList_);
    keywordEdit_->setFocus();

    keywordEdit_->installEventFilter(this);
    connect(searchButton_, &QPushButton::clicked, this, &SearchWindow::onSearch);
    connect(nextButton_, &QPushButton::clicked, this, &SearchWindow::onNextPage);
    connect(previousButton_, &QPushButton::clicked, this, &SearchWindow::onPreviousPage);
    connect(firstPageAction_, &QAction::triggered, this, &SearchWindow::onFirstPage);

    // Window created. searchKeyword keeps what an earlier opening left in it.
    programState.searchPage = 1;
}

SearchWindow::~SearchWindow() = default;

QMenu* SearchWindow::menu() const { return rowMenu_->menu(); }

QAction* SearchWindow::visitAction() const { return rowMenu_->visitAction(); }

// What each click does to the program-wide state it does when it is made, as
// on a site that answers at once; the page it resolved waits its turn.
void SearchWindow::onSearch() {
    if (isCovered(this)) return;
    // The keyword is what the box holds now; what is typed while it loads is the next one.
    // It goes to the site as UTF-8 straight from the box: code page 936 lacks many characters.
    // It is the last search's keyword from the click on, as a search that answers at once
    // leaves it, nothing being typed in between: paging queued behind the search pages
    // through its results, and closing the window before it ends leaves it.
    Text keyword = keywordEdit_->text().toStdString();
    programState.searchKeyword = keyword;
    actions_.add([this, keyword = std::move(keyword)](ActionQueue::Finish finish) {
        load(catalogue::searchForm(catalogue_.site(), keyword), searchName(), searchResultsName(),
             std::move(finish));
    });
}

void SearchWindow::onKeyPressed(int key) {
    // Return and the keypad's Enter both start the search.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) onSearch();
}

void SearchWindow::onNextPage() {
    if (isCovered(this)) return;
    programState.searchPage = wrapAdd(programState.searchPage, 1);
    queueResultPage(programState.searchPage);
}

void SearchWindow::onPreviousPage() {
    if (isCovered(this)) return;
    // Page 1 steps back to page 0; from there the button only returns to 1.
    if (programState.searchPage <= 0) {
        programState.searchPage = 1;
        return;
    }
    programState.searchPage = wrapAdd(programState.searchPage, -1);
    queueResultPage(programState.searchPage);
}

void SearchWindow::onFirstPage() {
    if (isCovered(this)) return;
    programState.searchPage = 1;
    queueResultPage(1);
}

// Escape closes the window, as it closes any dialog: it is the keyboard's way
// back to the main window, and it ends a load at once. A keyword typed but not
// searched goes with it, as it does when the window is closed any other way;
// it never was the search's keyword, and each opening starts with an empty
// box. A search cut off this way, or dropped while it waited, leaves its
// keyword as a failed one does.
void SearchWindow::done(int result) {
    actions_.clear();
    load_.reset();
    sink_->end();
    sink_->dropPending();
    unsetCursor();
    QDialog::done(result);
}

bool SearchWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == keywordEdit_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            onKeyPressed(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SearchWindow::load(catalogue::ListPage page, Text name, Text shows,
                        std::function<void()> then) {
    setCursor(Qt::BusyCursor);
    sink_->begin(std::move(name), std::move(shows));
    load_ = catalogue_.load(std::move(page), *sink_, [this, then = std::move(then)] {
        load_.reset();
        sink_->end();
        // The action is over once the user has closed its message box.
        sink_->afterMessages(then);
    });
}

void SearchWindow::queueResultPage(std::int32_t page) {
    // The keyword is the last search's as the click finds it.
    actions_.add([this, page, keyword = programState.searchKeyword](ActionQueue::Finish finish) {
        load(catalogue::searchResultPage(catalogue_.site().searchResultAddress(keyword, page)),
             searchResultPageName(page), {}, [this, page, finish = std::move(finish)] {
                 // The label names the page the list shows.
                 const QString before = pageLabel_->text();
                 pageLabel_->setText(toQString(toText(page)));
                 announceLabelText(pageLabel_, before);
                 finish();
             });
    });
}

}  // namespace varnel::app
