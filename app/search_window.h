// The search window: a keyword searched by POST, its result pages by GET.
#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>

#include "catalogue/site.h"
#include "text/text.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace varnel::app {

class DefinedLayout;
class ListView;

class SearchWindow : public QDialog {
    Q_OBJECT
public:
    // Creating the window is its creation event: searchPage goes back to 1.
    explicit SearchWindow(Text siteBase, QWidget* parent = nullptr);

    // Event handlers.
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

public slots:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Loads result page `page` of the last search's keyword; then searchPage
    // becomes `pageAfterLoad` when one is given, and the label shows
    // searchPage if the window is still there.
    void loadResultPage(std::int32_t page, std::optional<std::int32_t> pageAfterLoad = {});

    catalogue::Site site_;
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
};

}  // namespace varnel::app
