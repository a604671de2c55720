// The way from a window's list to a novel's address: the menu "菜单" with its
// item "访问网址" on the selected row, popped up by the right button or the
// Menu key, and Enter or a double-click on a row opening it at once.
#pragma once

#include <QObject>

#include "text/text.h"

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace varnel::app {

class Desktop;
class ListView;

class RowMenu final : public QObject {
    Q_OBJECT
public:
    // The menu belongs to `window`, which owns `list` too; `desktop` must
    // outlive them.
    RowMenu(QWidget* window, ListView* list, Desktop& desktop);

    // "菜单": "访问网址" first; a window may add items after it.
    QMenu* menu() const { return menu_; }
    QAction* visitAction() const { return visitAction_; }

    // Event handlers; each refuses input while a modal window covers the window.
    void onListRightButton();
    void onVisitAddress();
    // Additions for the keyboard: the Menu key opens the menu on the selected
    // row; Enter or a double-click on a row opens it as "访问网址" does.
    void onListMenuKey();
    void onRowOpened();

private:
    // Pops the menu up for the selected row at `at`; nothing without one.
    void popUpMenu(const QPoint& at, bool fromKeyboard = false);

    QWidget* window_;
    ListView* list_;
    Desktop& desktop_;
    QMenu* menu_;
    QAction* visitAction_;
    // The address of the row the menu was opened on.
    Text menuAddress_;
};

}  // namespace varnel::app
