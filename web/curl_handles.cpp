/*
 * Makes libcurl handles and the shares that requests hold in common, each maker calling initCurl()
 * first. A Share sends libcurl's lock calls to one recursive mutex per kind of data, the same
 * mutex hold() takes. So CookieStore can keep other threads off its cookies while its own thread
 * still works on the share through libcurl.
 */
#include "web/curl_handles.h"

#include <cstddef>
#include <ctime>

namespace varnel::web {

void initCurl() {
    // A function-local static is initialised once, even with threads racing to it, so
    // curl_global_init runs a single time.
    static const CURLcode done = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)done;
}

EasyPtr newEasy() {
    initCurl();
    EasyPtr easy(curl_easy_init());
    if (easy) curl_easy_setopt(easy.get(), CURLOPT_QUICK_EXIT, 1L);
    return easy;
}

Share::Share(std::initializer_list<curl_lock_data> kinds) {
    initCurl();
    share_.reset(curl_share_init());
    if (!share_) return;
    curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &Share::lock);
    curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &Share::unlock);
    // lock and unlock get this pointer back; the mutexes make a Share neither copyable nor
    // movable, so the pointer stays valid.
    curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
    for (const curl_lock_data kind : kinds) curl_share_setopt(share_.get(), CURLSHOPT_SHARE, kind);
}

void Share::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Share*>(self)->mutexes_[static_cast<std::size_t>(data)].lock();
}

void Share::unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Share*>(self)->mutexes_[static_cast<std::size_t>(data)].unlock();
}

std::unique_lock<std::recursive_mutex> Share::hold(curl_lock_data data) {
    return std::unique_lock(mutexes_[static_cast<std::size_t>(data)]);
}

CookieStore& CookieStore::instance() {
    static CookieStore store;
    return store;
}

CookieStore::CookieStore() : share_({CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_SSL_SESSION}) {}

void CookieStore::clear() {
    const auto held = share_.hold(CURL_LOCK_DATA_COOKIE);
    ages_.clear();
    const EasyPtr easy = newEasy();
    if (!easy) return;
    curl_easy_setopt(easy.get(), CURLOPT_SHARE, share());
    // An empty file name switches the cookie engine on without reading anything; "ALL" then erases
    // every cookie in the share.
    curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
}

void CookieStore::keepBounds() {
    // Held throughout: a cookie another thread's request added between the
    // reading and the rewriting would be lost.
    const auto held = share_.hold(CURL_LOCK_DATA_COOKIE);
    boundCookieShare(share(), ages_, CookieBounds{}, static_cast<std::int64_t>(std::time(nullptr)));
}

CURLSH* ownCookieSessions() {
    static const Share sessions({CURL_LOCK_DATA_SSL_SESSION});
    return sessions.get();
}

}  // namespace varnel::web
