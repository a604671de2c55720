#include "app/toolkit.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "text/codepage.h"

namespace varnel::app {

namespace {
constexpr const char* kClosedProperty = "varnelClosed";
}

QString toQString(const Text& text) { return QString::fromStdString(gbkToUtf8(text)); }

Text fromQString(const QString& text) { return utf8ToGbk(text.toStdString()); }

QString caption(const char* utf8) { return toQString(utf8ToGbk(utf8)); }

QPushButton* makeButton(QWidget* parent, const char* name, const char* text, int x, int y, int w,
                        int h) {
    auto* button = new QPushButton(caption(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setGeometry(x, y, w, h);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QLabel* makeLabel(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h) {
    auto* label = new QLabel(caption(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(x, y, w, h);
    return label;
}

Hooks& hooks() {
    static Hooks instance;
    return instance;
}

void processEvents() { QCoreApplication::processEvents(); }

void showMessageBox(const Text& text, const Text& title) {
    if (hooks().messageBox) {
        hooks().messageBox(text, title);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, toQString(title), toQString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void openInBrowser(const Text& address) {
    if (hooks().openUrl) {
        hooks().openUrl(address);
        return;
    }
    QDesktopServices::openUrl(QUrl(toQString(address)));
}

void markClosed(QWidget* window) {
    if (window) window->setProperty(kClosedProperty, true);
}

bool isClosed(const QWidget* window) {
    return window && window->property(kClosedProperty).toBool();
}

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

BusyCursor::~BusyCursor() { release(); }

void BusyCursor::release() {
    if (!active_) return;
    active_ = false;
    QApplication::restoreOverrideCursor();
}

}  // namespace varnel::app
