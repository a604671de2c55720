#include "look/memory_trim.h"

#include <malloc.h>

#include <QTimer>
#include <QWidget>

namespace varnel::look {

int trimInterval(std::optional<int> interval) {
    return interval && *interval >= kMinTrimInterval ? *interval : kDefaultTrimInterval;
}

bool startMemoryTrim(QWidget* window, std::optional<int> interval, Trim trim) {
    if (window == nullptr) return false;
    const QString name = QString::fromUtf8(kTrimTimerName);
    // One timer per window under one name: a second start restarts it with the
    // new interval and trim instead of adding another.
    auto* timer = window->findChild<QTimer*>(name, Qt::FindDirectChildrenOnly);
    if (timer == nullptr) {
        timer = new QTimer(window);
        timer->setObjectName(name);
    } else {
        QObject::disconnect(timer, &QTimer::timeout, nullptr, nullptr);
    }
    if (trim) QObject::connect(timer, &QTimer::timeout, timer, std::move(trim));
    timer->start(trimInterval(interval));
    return timer->isActive();
}

void trimWorkingSet() {
    // The allocator's free pages are the part of the working set that a
    // process can hand back itself.
    ::malloc_trim(0);
}

}  // namespace varnel::look
