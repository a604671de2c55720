// The main window: one page of the click ranking or the latest updates, the
// paging buttons, and the way into the search window.
#pragma once

#include <QWidget>

#include "catalogue/site.h"
#include "text/text.h"

class QAction;
class QMenu;
class QPushButton;

namespace varnel::app {

class ListView;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // siteBase: scheme, host and trailing "/", as every address starts.
    explicit MainWindow(Text siteBase, QWidget* parent = nullptr);

    // Runs the creation handler, which shows the window in its skin and lets
    // it paint before the first page loads.
    void start();

    // Event handlers.
    void onCreated();
    void onNextPage();
    void onPreviousPage();
    void onRankingHome();
    void onLatestUpdates();
    void onSearchNovels();
    void onListRightButton();
    void onVisitAddress();

    const catalogue::Site& site() const { return site_; }
    ListView* novelList() const { return novelList_; }
    QPushButton* nextButton() const { return nextButton_; }
    QPushButton* previousButton() const { return previousButton_; }
    QPushButton* rankingButton() const { return rankingButton_; }
    QPushButton* latestButton() const { return latestButton_; }
    QPushButton* searchButton() const { return searchButton_; }
    QMenu* menu() const { return menu_; }
    QAction* visitAction() const { return visitAction_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Shows the window and waits until it is on screen; false when the user
    // closed it meanwhile.
    bool showBeforeLoading();
    void loadRanking(const Text& address);

    catalogue::Site site_;
    QPushButton* latestButton_;
    QPushButton* rankingButton_;
    QPushButton* searchButton_;
    QPushButton* nextButton_;
    QPushButton* previousButton_;
    ListView* novelList_;
    QMenu* menu_;
    QAction* visitAction_;
};

}  // namespace varnel::app
