/*
 * Converts the program's code-page-936 text to and from Qt strings and builds the windows' shared
 * pieces: captioned buttons and labels, message boxes, opening addresses in the browser, a
 * modality check and SIGTERM handling. Message boxes and the browser first consult hooks(), and a
 * set hook is called in place of the real widget or browser.
 */
#include "app/toolkit.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "app/button.h"
#include "text/codepage.h"

namespace varnel::app {

namespace {

// The signal handler's way into the event loop: a byte down a pipe.
int terminatePipe[2] = {-1, -1};

void onTerminate(int /*signal*/) {
    // errno is put back so the interrupted code sees its own value.
    const int saved = errno;
    const char byte = 1;
    // Async-signal-safe; a full pipe already carries a byte.
    [[maybe_unused]] const ssize_t written = ::write(terminatePipe[1], &byte, 1);
    errno = saved;
}
}  // namespace

QString toQString(const Text& text) {
    // Straight to the widgets' UTF-16: the lists convert each cell they paint.
    const std::u16string units = toUtf16(text, CodePage::kGbk);
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

// Qt gives UTF-8, which is re-encoded to code page 936, the encoding the program holds its text
// in.
Text fromQString(const QString& text) { return utf8ToGbk(text.toStdString()); }

QString caption(const char* utf8) { return toQString(utf8ToGbk(utf8)); }

QPushButton* makeButton(QWidget* parent, const char* name, const char* text, int x, int y, int w,
                        int h) {
    auto* button = new Button(caption(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setGeometry(x, y, w, h);
    // Neither default nor auto-default, so Return in a dialog never clicks the button.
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

void showMessageBox(QWidget* owner, const Text& text, const Text& title,
                    std::function<void()> closed) {
    if (hooks().messageBox) {
        hooks().messageBox(text, title);
        // Through the hook the box counts as closed at once, so the continuation runs before this
        // returns.
        if (closed) closed();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::NoIcon, toQString(title), toQString(text),
                                QMessageBox::Ok, owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Modal without a loop of its own: the windows' loads go on beneath it.
    box->setWindowModality(Qt::ApplicationModal);
    // The box is the connection's context, so the connection goes with it; finished fires however
    // the box is closed.
    QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)] {
        if (closed) closed();
    });
    box->show();
}

void openInBrowser(const Text& address) {
    if (hooks().openUrl) {
        hooks().openUrl(address);
        return;
    }
    QDesktopServices::openUrl(QUrl(toQString(address)));
}

bool isCovered(const QWidget* window) {
    const QWidget* modal = QApplication::activeModalWidget();
    // Only some other modal widget covers a window; being the active modal one itself does not.
    return modal != nullptr && modal != window;
}

void closeWindowsOnTerminate() {
    // Runs once, since a second call finds the pipe open; without an application there is no loop
    // to wake.
    if (terminatePipe[0] != -1 || QCoreApplication::instance() == nullptr) return;
    if (::pipe2(terminatePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier =
        new QSocketNotifier(terminatePipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char bytes[16];
        // The nonblocking pipe is drained until read fails, so the notifier does not fire again
        // for the same bytes.
        while (::read(terminatePipe[0], bytes, sizeof bytes) > 0) {
        }
        QApplication::closeAllWindows();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    // SA_RESTART keeps system calls that the signal interrupts from failing with EINTR.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace varnel::app
