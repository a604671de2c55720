// The search window: a keyword searched by POST, its result pages by GET.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>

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
class Desktop;
class RowMenu;

class SearchWindow : public QDialog {
    Q_OBJECT
public:
    // Creating the window is its creation event: searchPage goes back to 1.
    // The catalogue and the desktop (messages, the browser) must outlive the window.
    SearchWindow(catalogue::Catalogue& catalogue, Desktop& desktop, QWidget* parent = nullptr);
    ~SearchWindow() override;

    // Event handlers. Each acts at once, even while a page loads: a search
    // takes the keyword, the paging moves searchPage with the click. Those
    // that load a page add an action to the window's queue, which loads it
    // in its turn.
    void onSearch();
    void onKeyPressed(int key);
    void onNextPage();
    void onPreviousPage();
    void onFirstPage();

    ListView* resultList() const { return resultList_; }
    QLineEdit* keywordEdit() const { return keywordEdit_; }
    QLabel* pageLabel() const { return pageLabel_; }
    QPushButton* searchButton() const { return searchButton_; }
    QPushButton* nextButton() const { return nextButton_; }
    QPushButton* previousButton() const { return previousButton_; }
    // The menu on the list.
    QMenu* menu() const;
    QAction* visitAction() const;
    QAction* firstPageAction() const { return firstPageAction_; }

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
    // Result page `page` of the last search's keyword, in its turn; the label
    // shows `page` once it has loaded.
    void queueResultPage(std::int32_t page);
    void load(catalogue::ListPage page, Text name, Text shows, std::function<void()> then);

    catalogue::Catalogue& catalogue_;
    QLabel* pageLabel_;
    QLabel* pageCaption_;
    QPushButton* previousButton_;
    QPushButton* nextButton_;
    ListView* resultList_;
    QPushButton* searchButton_;
    QLineEdit* keywordEdit_;
    QLabel* keywordCaption_;
    RowMenu* rowMenu_;
    QAction* firstPageAction_;
    DefinedLayout* layout_;
    std::unique_ptr<ListViewSink> sink_;
    ActionQueue actions_;
    // Before the sink it fills, so it goes first.
    std::unique_ptr<catalogue::ListLoad> load_;
};

}  // namespace varnel::app
