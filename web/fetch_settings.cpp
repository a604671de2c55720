/*
 * Keeps one process-wide FetchLimits behind a mutex: fetchLimits() copies it out under the lock
 * and setFetchLimits() replaces it whole, so no reader sees half an update.
 */
#include "web/fetch_settings.h"

#include <mutex>

#include "web/transfer.h"

namespace varnel::web {
namespace {

std::mutex& limitsMutex() {
    static std::mutex mutex;
    return mutex;
}

// Touched only by the two functions below, with the mutex held.
FetchLimits& currentLimits() {
    static FetchLimits limits;
    return limits;
}

}  // namespace

FetchLimits fetchLimits() {
    const std::lock_guard lock(limitsMutex());
    return currentLimits();
}

void setFetchLimits(const FetchLimits& limits) {
    const std::lock_guard lock(limitsMutex());
    currentLimits() = limits;
}

void clearCookieStore() { CookieStore::instance().clear(); }

void closeKeptConnections() { TransferDriver::forThisThread().closeConnections(); }

}  // namespace varnel::web
