// The bounds of the process-wide cookie store. libcurl keeps every cookie a
// site sets; RFC 6265 (section 6.1) lets a user agent keep fewer: here at
// most 50 a host and 3,000 in all, none over 4 KB. When a bound is passed,
// expired cookies go first, then the oldest.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/text.h"

namespace varnel::web {

struct CookieBounds {
    std::size_t perHost = 50;
    std::size_t total = 3000;
    // Of its name and value, as libcurl measures a cookie.
    std::size_t bytesEach = 4096;
};

// One cookie as libcurl lists its store: a line of the Netscape cookie file
// (domain, subdomains, path, secure, expiry, name, value; tab-separated).
struct StoredCookie {
    Text line{};
    Text host{};               // the domain in lower case, without a leading dot
    Text key{};                // domain, path and name: a cookie of the same key replaces it
    std::int64_t expires = 0;  // seconds since the epoch; 0 for a session cookie
    std::size_t bytes = 0;     // of its name and value
};

// Nothing for a line that is no cookie.
std::optional<StoredCookie> readStoredCookie(std::string_view line);

// Which cookies stay, given oldest first: the positions kept, in order. None
// over bytesEach stays; then where a host, and then the whole store, has more
// than its bound, its expired cookies (those that expire at or before `now`)
// go first, then its oldest.
std::vector<std::size_t> cookiesKept(const std::vector<StoredCookie>& oldestFirst, std::int64_t now,
                                     const CookieBounds& bounds);

// The order in which cookies came into the store, as its listings show it: a
// cookie is as old as the first listing that held it, and one that replaced
// another of its key keeps that one's age, as RFC 6265 has it.
class CookieAges {
public:
    // The listed cookies oldest first; forgets the cookies no longer listed.
    std::vector<StoredCookie> oldestFirst(std::vector<StoredCookie> listed);
    void forget(const Text& key);
    void clear();

private:
    std::unordered_map<Text, std::uint64_t> firstSeen_;
    std::uint64_t next_ = 0;
};

// Reads the cookies of `share` and, when they pass a bound, rewrites the
// store with those that stay. The caller holds the share's cookie lock, so
// no request adds a cookie in between.
void boundCookieShare(CURLSH* share, CookieAges& ages, const CookieBounds& bounds,
                      std::int64_t now);

}  // namespace varnel::web
