/*
 * A window counts as covered whenever an active modal widget exists that is not the window itself.
 */
#include "app/covered.h"

#include <QApplication>

namespace varnel::app {

bool isCovered(const QWidget* window) {
    const QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal != window;
}

}  // namespace varnel::app
