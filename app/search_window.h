// The search window: a keyword searched by POST, its result pages by GET.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/action_queue.h"
#include "app/list_view_sink.h"
#include "catalogue/catalogue.h"
#include "text/text.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace varnel::app {

class DefinedLayout;

class SearchWindow : public QDialog {
    Q_OBJECT
public:
    // Creating the window is its creation event: searchPage goes back to 1.
    // The catalogue must outlive the window.
    explicit SearchWindow(catalogue::Catalogue& catalogue, QWidget* parent = nullptr);
    ~SearchWindow() override;

    // Event handlers. Those that load a page add an action to the window's
    // queue; the others act at once, even while a page loads.
    void onSearch();
    void onKeyPressed(int key);
    void onNextPage();
    void onPreviousPage();
    void onListRightButton();
    void onVisitAddress();
    void onFirstPage();
    // Additions for the keyboard: the Menu key opens the menu on the selected
    // row; Enter or a double-click on a row opens it as "访问网址" does.
    void onListMenuKey();
    void onRowOpened();

    ListView* resultList() const { return resultList_; }
    QLineEdit* keywordEdit() const { return keywordEdit_; }
    QLabel* pageLabel() const { return pageLabel_; }
    QPushButton* searchButton() const { return searchButton_; }
    QPushButton* nextButton() const { return nextButton_; }
    QPushButton* previousButton() const { return previousButton_; }
    QMenu* menu() const { return menu_; }
    QAction* visitAction() const { return visitAction_; }
    QAction* firstPageAction() const { return firstPageAction_; }
    DefinedLayout* definedLayout() const { return layout_; }

    // Whether a page loads, or an action waits to load one.
    bool busy() const { return actions_.busy(); }

signals:
    // The last action is over: nothing loads and nothing waits.
    void idle();

public slots:
    // Closing the window, Escape included, ends its load at once.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // An action's load: result page `page` of the last search's keyword;
    // then searchPage becomes `pageAfterLoad` when one is given, and the
    // label shows searchPage.
    void loadResultPage(std::int32_t page, std::optional<std::int32_t> pageAfterLoad,
                        ActionQueue::Finish finish);
    void load(catalogue::ListPage page, Text name, Text shows, std::function<void()> then);
    void popUpMenu(const QPoint& at, bool fromKeyboard = false);

    catalogue::Catalogue& catalogue_;
    QLabel* pageLabel_;
    QLabel* pageCaption_;
    QPushButton* previousButton_;
    QPushButton* nextButton_;
    ListView* resultList_;
    QPushButton* searchButton_;
    QLineEdit* keywordEdit_;
    QLabel* keywordCaption_;
    QMenu* menu_;
    QAction* visitAction_;
    QAction* firstPageAction_;
    DefinedLayout* layout_;
    std::unique_ptr<ListViewSink> sink_;
    ActionQueue actions_;
    // Before the sink it fills, so it goes first.
    std::unique_ptr<catalogue::ListLoad> load_;
    // The keyword of the search under way: it becomes the last search's
    // keyword when it ends, also when the window closes first.
    std::optional<Text> searching_;
    // The address of the row the menu was opened on.
    Text menuAddress_;
};

}  // namespace varnel::app
