#include "web/curl_handles.h"

#include <cstddef>

namespace varnel::web {

void initCurl() {
    static const CURLcode done = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)done;
}

Share::Share(std::initializer_list<curl_lock_data> kinds) {
    initCurl();
    share_.reset(curl_share_init());
    if (!share_) return;
    curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &Share::lock);
    curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &Share::unlock);
    curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
    for (const curl_lock_data kind : kinds) curl_share_setopt(share_.get(), CURLSHOPT_SHARE, kind);
}

void Share::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Share*>(self)->mutexes_[static_cast<std::size_t>(data)].lock();
}

void Share::unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Share*>(self)->mutexes_[static_cast<std::size_t>(data)].unlock();
}

CookieStore& CookieStore::instance() {
    static CookieStore store;
    return store;
}

CookieStore::CookieStore() : share_({CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_SSL_SESSION}) {}

void CookieStore::clear() {
    const EasyPtr easy(curl_easy_init());
    if (!easy) return;
    curl_easy_setopt(easy.get(), CURLOPT_SHARE, share());
    curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
}

CURLSH* ownCookieSessions() {
    static const Share sessions({CURL_LOCK_DATA_SSL_SESSION});
    return sessions.get();
}

}  // namespace varnel::web
