// The main window: one page of the click ranking or the latest updates, the
// paging buttons, and the way into the search window.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

#include "app/action_queue.h"
#include "app/list_view_sink.h"
#include "catalogue/catalogue.h"
#include "look/memory_trim.h"
#include "text/text.h"

class QAction;
class QMenu;
class QPushButton;

namespace varnel::look {
class SkinSetup;
}

namespace varnel::app {

class DefinedLayout;
class Desktop;
class RowMenu;
class SearchWindow;

// What the main window is handed when it is made, besides its catalogue: the
// desktop it shows messages and addresses on (its search windows too), the
// skin setup its creation runs, and what its trim timer runs. The desktop and
// the skin setup must outlive the window.
struct MainWindowContext {
    Desktop& desktop;
    look::SkinSetup& skin;
    look::Trim trim = look::trimWorkingSet;
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // The catalogue must outlive the window.
    MainWindow(catalogue::Catalogue& catalogue, const MainWindowContext& context,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Runs the creation handler: the window shows in its skin, and ranking
    // page 1 starts loading once it is on screen.
    void start();

    // Event handlers. Each acts at once, even while a page loads: the paging
    // buttons move the counters and "上一页" with the click. Those that load a
    // page add an action to the window's queue, which loads it in its turn.
    void onCreated();
    void onNextPage();
    void onPreviousPage();
    void onRankingHome();
    void onLatestUpdates();
    void onSearchNovels();

    // Whether a page loads, or an action waits to load one.
    bool busy() const { return actions_.busy() || !firstLoadQueued_; }

    catalogue::Catalogue& catalogue() const { return catalogue_; }
    ListView* novelList() const { return novelList_; }
    QPushButton* nextButton() const { return nextButton_; }
    QPushButton* previousButton() const { return previousButton_; }
    QPushButton* rankingButton() const { return rankingButton_; }
    QPushButton* latestButton() const { return latestButton_; }
    QPushButton* searchButton() const { return searchButton_; }
    // The menu on the list.
    QMenu* menu() const;
    QAction* visitAction() const;

signals:
    // The last action is over: nothing loads and nothing waits.
    void idle();
    // A fresh search window, just before it runs modally.
    void searchWindowOpened(SearchWindow* window);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The start-up page, once the window is on screen: the user sees the
    // window in its skin while page 1 loads.
    void queueFirstLoad();
    // Ranking page `page`, in its turn.
    void queueRankingPage(std::int32_t page);
    // An action's load: `page` into the list, named `name` in a notice.
    void loadList(catalogue::ListPage page, Text name, ActionQueue::Finish finish);

    catalogue::Catalogue& catalogue_;
    Desktop& desktop_;
    look::SkinSetup& skin_;
    look::Trim trim_;
    QPushButton* latestButton_;
    QPushButton* rankingButton_;
    QPushButton* searchButton_;
    QPushButton* nextButton_;
    QPushButton* previousButton_;
    ListView* novelList_;
    RowMenu* rowMenu_;
    DefinedLayout* layout_;
    std::unique_ptr<ListViewSink> sink_;
    ActionQueue actions_;
    // Before the sink it fills, so it goes first.
    std::unique_ptr<catalogue::ListLoad> load_;
    bool created_ = false;
    // The ranking page the creation handler loads.
    std::int32_t firstPage_ = 1;
    bool firstLoadQueued_ = true;
    bool trimStarted_ = false;
};

}  // namespace varnel::app
