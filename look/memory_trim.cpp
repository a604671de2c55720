#include "look/memory_trim.h"

#include <malloc.h>

#include <QTimer>
#include <QWidget>

namespace varnel::look {
namespace {

void (*g_trimOverride)() = nullptr;

void trimOnTick() {
    if (g_trimOverride != nullptr) {
        g_trimOverride();
    } else {
        trimWorkingSet();
    }
}

}  // namespace

int trimInterval(std::optional<int> interval) {
    return interval && *interval >= kMinTrimInterval ? *interval : kDefaultTrimInterval;
}

bool startMemoryTrim(QWidget* window, std::optional<int> interval) {
    if (window == nullptr) return false;
    const QString name = QString::fromUtf8(kTrimTimerName);
    // One timer per window under one name: a second start restarts it with the
    // new interval instead of adding another.
    auto* timer = window->findChild<QTimer*>(name, Qt::FindDirectChildrenOnly);
    if (timer == nullptr) {
        timer = new QTimer(window);
        timer->setObjectName(name);
        QObject::connect(timer, &QTimer::timeout, &trimOnTick);
    }
    timer->start(trimInterval(interval));
    return timer->isActive();
}

void trimWorkingSet() {
    // Linux has no call that empties a working set; giving the allocator's
    // free pages back is the part of it that a process can ask for.
    ::malloc_trim(0);
}

void setTrimForTesting(void (*trim)()) { g_trimOverride = trim; }

}  // namespace varnel::look
