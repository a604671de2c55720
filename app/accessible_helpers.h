// What the windows' accessible interfaces share.
#pragma once

#include <QAccessible>
#include <QRect>
#include <QWidget>

namespace varnel::app {

inline QAccessibleInterface* interfaceOf(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// A rectangle in `widget`'s coordinates, on the screen.
inline QRect onScreen(const QWidget* widget, const QRect& local) {
    return {widget->mapToGlobal(local.topLeft()), local.size()};
}

}  // namespace varnel::app
