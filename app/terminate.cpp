#include "app/terminate.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace varnel::app {

namespace {

// The signal handler's way into the event loop: a byte down a pipe. A signal
// reaches the process as a whole, so the pipe is the process's too.
int terminatePipe[2] = {-1, -1};

void onTerminate(int /*signal*/) {
    const int saved = errno;
    const char byte = 1;
    // Async-signal-safe; a full pipe already carries a byte.
    [[maybe_unused]] const ssize_t written = ::write(terminatePipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void closeWindowsOnTerminate() {
    if (terminatePipe[0] != -1 || QCoreApplication::instance() == nullptr) return;
    if (::pipe2(terminatePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier =
        new QSocketNotifier(terminatePipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char bytes[16];
        while (::read(terminatePipe[0], bytes, sizeof bytes) > 0) {
        }
        QApplication::closeAllWindows();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace varnel::app
