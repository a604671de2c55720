// The main window: one page of the click ranking or the latest updates, the
// paging buttons, and the way into the search window.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

#include "app/action_queue.h"
#include "app/list_view_sink.h"
#include "catalogue/catalogue.h"
#include "text/text.h"

class QAction;
class QMenu;
class QPushButton;

namespace varnel::app {

class DefinedLayout;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // The catalogue must outlive the window.
    explicit MainWindow(catalogue::Catalogue& catalogue, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Runs the creation handler: the window shows in its skin, and ranking
    // page 1 starts loading once it is on screen.
    void start();

    // Event handlers. Those that load a page add an action to the window's
    // queue; the others act at once, even while a page loads.
    void onCreated();
    void onNextPage();
    void onPreviousPage();
    void onRankingHome();
    void onLatestUpdates();
    void onSearchNovels();
    void onListRightButton();
    void onVisitAddress();
    // Additions for the keyboard: the Menu key opens the menu on the selected
    // row; Enter or a double-click on a row opens it as "访问网址" does.
    void onListMenuKey();
    void onRowOpened();

    // Whether a page loads, or an action waits to load one.
    bool busy() const { return actions_.busy() || !firstLoadQueued_; }

    catalogue::Catalogue& catalogue() const { return catalogue_; }
    ListView* novelList() const { return novelList_; }
    QPushButton* nextButton() const { return nextButton_; }
    QPushButton* previousButton() const { return previousButton_; }
    QPushButton* rankingButton() const { return rankingButton_; }
    QPushButton* latestButton() const { return latestButton_; }
    QPushButton* searchButton() const { return searchButton_; }
    QMenu* menu() const { return menu_; }
    QAction* visitAction() const { return visitAction_; }
    DefinedLayout* definedLayout() const { return layout_; }

signals:
    // The last action is over: nothing loads and nothing waits.
    void idle();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The start-up page, once the window is on screen: the user sees the
    // window in its skin while page 1 loads.
    void queueFirstLoad();
    // An action's load: `page` into the list, named `name` in a notice.
    void loadList(catalogue::ListPage page, Text name, ActionQueue::Finish finish);
    // Pops the menu up for the selected row at `at`; nothing without one.
    void popUpMenu(const QPoint& at, bool fromKeyboard = false);

    catalogue::Catalogue& catalogue_;
    QPushButton* latestButton_;
    QPushButton* rankingButton_;
    QPushButton* searchButton_;
    QPushButton* nextButton_;
    QPushButton* previousButton_;
    ListView* novelList_;
    QMenu* menu_;
    QAction* visitAction_;
    DefinedLayout* layout_;
    std::unique_ptr<ListViewSink> sink_;
    ActionQueue actions_;
    // Before the sink it fills, so it goes first.
    std::unique_ptr<catalogue::ListLoad> load_;
    // The address of the row the menu was opened on.
    Text menuAddress_;
    bool created_ = false;
    bool firstLoadQueued_ = true;
    bool trimStarted_ = false;
};

}  // namespace varnel::app
