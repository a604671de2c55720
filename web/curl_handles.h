// The libcurl handles of web/, each owned by a unique_ptr, and the shares
// that requests hold in common: the cookie store and the TLS sessions.
#pragma once

#include <curl/curl.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <mutex>

#include "web/cookie_bounds.h"

namespace varnel::web {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ShareDeleter {
    void operator()(CURLSH* handle) const { curl_share_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using SharePtr = std::unique_ptr<CURLSH, ShareDeleter>;
using ListPtr = std::unique_ptr<curl_slist, ListDeleter>;
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;

// Initialises libcurl once for the process.
void initCurl();

// A new easy handle (null without memory) that never waits for its name
// lookup: taken off while the lookup runs, it leaves the lookup to end on its
// own thread, so cancelling a request, the slow-transfer rule or closing a
// window returns at once however long the resolver takes.
EasyPtr newEasy();

// A libcurl share with a lock for each kind of data it holds.
class Share {
public:
    explicit Share(std::initializer_list<curl_lock_data> kinds);
    // Null when libcurl could not make one; requests then share nothing.
    CURLSH* get() const { return share_.get(); }
    // Keeps every other thread's requests off one kind of data until the
    // lock is let go; libcurl's own calls from this thread go on.
    std::unique_lock<std::recursive_mutex> hold(curl_lock_data data);

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void unlock(CURL*, curl_lock_data data, void* self);

    std::array<std::recursive_mutex, CURL_LOCK_DATA_LAST> mutexes_;
    SharePtr share_;
};

// The cookie store of every request without a caller-kept cookie text: the
// cookies the site sets (its visitor cookie) come back on later requests for
// as long as the program runs. Those requests share their TLS sessions
// through it too.
class CookieStore {
public:
    static CookieStore& instance();
    CURLSH* share() const { return share_.get(); }
    // Forgets every cookie.
    void clear();
    // Keeps the store within its bounds (cookie_bounds.h), after a request
    // that may have added to it.
    void keepBounds();

private:
    CookieStore();

    Share share_;
    CookieAges ages_;  // under the share's cookie lock
};

// The TLS sessions of the requests that keep their own cookies: a share
// without cookies, since one with them would switch the store on.
CURLSH* ownCookieSessions();

}  // namespace varnel::web
