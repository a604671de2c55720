// The main window: one page of the click ranking or the latest updates, the
// paging buttons, and the way into the search window.
#pragma once

#include <QWidget>
#include <cstdint>

#include "catalogue/site.h"
#include "text/text.h"

class QAction;
class QMenu;
class QPushButton;

namespace varnel::app {

class DefinedLayout;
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
    // Additions for the keyboard: the Menu key opens the menu on the selected
    // row; Enter or a double-click on a row opens it as "访问网址" does.
    void onListMenuKey();
    void onRowOpened();

    const catalogue::Site& site() const { return site_; }
    ListView* novelList() const { return novelList_; }
    QPushButton* nextButton() const { return nextButton_; }
    QPushButton* previousButton() const { return previousButton_; }
    QPushButton* rankingButton() const { return rankingButton_; }
    QPushButton* latestButton() const { return latestButton_; }
    QPushButton* searchButton() const { return searchButton_; }
    QMenu* menu() const { return menu_; }
    QAction* visitAction() const { return visitAction_; }
    DefinedLayout* definedLayout() const { return layout_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the window and waits until it is on screen; false when the user
    // closed it meanwhile.
    bool showBeforeLoading();
    // page: the ranking page the address asks for, as a failure notice names it.
    void loadRanking(const Text& address, std::int32_t page);

    catalogue::Site site_;
    QPushButton* latestButton_;
    QPushButton* rankingButton_;
    QPushButton* searchButton_;
    QPushButton* nextButton_;
    QPushButton* previousButton_;
    ListView* novelList_;
    QMenu* menu_;
    QAction* visitAction_;
    DefinedLayout* layout_;
    // Until the creation handler runs, input meant for the window is dropped.
    bool created_ = false;
};

}  // namespace varnel::app
