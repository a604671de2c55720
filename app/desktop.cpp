#include "app/desktop.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "app/widget_text.h"

namespace varnel::app {

void SystemDesktop::showMessageBox(QWidget* owner, const Text& text, const Text& title,
                                   std::function<void()> closed) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, toQString(title), toQString(text),
                                QMessageBox::Ok, owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Modal without a loop of its own: the windows' loads go on beneath it.
    box->setWindowModality(Qt::ApplicationModal);
    QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)] {
        if (closed) closed();
    });
    box->show();
}

void SystemDesktop::openInBrowser(const Text& address) {
    QDesktopServices::openUrl(QUrl(toQString(address)));
}

}  // namespace varnel::app
