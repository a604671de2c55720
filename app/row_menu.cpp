#include "app/row_menu.h"

#include <QCursor>
#include <QMenu>

#include "app/covered.h"
#include "app/desktop.h"
#include "app/list_view.h"
#include "app/widget_text.h"

namespace varnel::app {

RowMenu::RowMenu(QWidget* window, ListView* list, Desktop& desktop)
    : QObject(window), window_(window), list_(list), desktop_(desktop) {
    menu_ = new QMenu(caption("菜单"), window);
    menu_->setObjectName(QString::fromUtf8("菜单"));
    visitAction_ = menu_->addAction(caption("访问网址"));

    connect(list_, &ListView::rightButtonPressed, this, &RowMenu::onListRightButton);
    connect(list_, &ListView::menuKeyPressed, this, &RowMenu::onListMenuKey);
    connect(list_, &ListView::rowOpened, this, &RowMenu::onRowOpened);
    connect(visitAction_, &QAction::triggered, this, &RowMenu::onVisitAddress);
}

void RowMenu::popUpMenu(const QPoint& at, bool fromKeyboard) {
    const int row = list_->selectedRow();
    if (row == -1) return;
    // The row's address as it is now: the menu opens the novel the user chose,
    // whatever page loads while the menu is open.
    menuAddress_ = list_->address(row);
    menu_->popup(at);
    // From the keyboard, Enter then takes the first item.
    if (fromKeyboard) menu_->setActiveAction(menu_->actions().value(0));
}

void RowMenu::onListRightButton() {
    if (isCovered(window_)) return;
    popUpMenu(QCursor::pos());
}

void RowMenu::onVisitAddress() {
    if (isCovered(window_)) return;
    desktop_.openInBrowser(menuAddress_);
}

void RowMenu::onListMenuKey() {
    if (isCovered(window_)) return;
    if (menu_->isVisible()) return;
    popUpMenu(list_->selectedRowMenuPosition(), true);
}

void RowMenu::onRowOpened() {
    if (isCovered(window_)) return;
    const int row = list_->selectedRow();
    if (row != -1) desktop_.openInBrowser(list_->address(row));
}

}  // namespace varnel::app
