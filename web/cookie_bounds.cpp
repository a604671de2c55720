/*
 * Bounds libcurl's shared cookie store. Each line of libcurl's cookie listing is parsed into a
 * StoredCookie with a key, a host, an expiry and a size. CookieAges orders the cookies by when
 * each key was first seen across calls. cookiesKept picks which cookies survive a size limit for
 * each cookie, a count for each host and a count overall. boundCookieShare then rewrites the store
 * with only those cookies and makes the ages forget every cookie it dropped.
 */
#include "web/cookie_bounds.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "web/curl_handles.h"

namespace varnel::web {
namespace {

// libcurl's mark of an HttpOnly cookie in its listing.
constexpr std::string_view kHttpOnly = "#HttpOnly_";

bool expiredBy(const StoredCookie& cookie, std::int64_t now) {
    // An expiry of 0 marks a session cookie, which never counts as expired.
    return cookie.expires != 0 && cookie.expires <= now;
}

// Takes `count` of the positions away: expired cookies first, then the
// oldest; the positions are oldest first.
void dropOldest(std::vector<std::size_t>& positions, std::size_t count,
                const std::vector<StoredCookie>& cookies, std::int64_t now) {
    if (count == 0) return;
    // Example: positions [2,5,7], count 2, with only 7 expired: order is [7,2,5], cut to [7,2] and
    // sorted to [2,7], leaving [5].
    std::vector<std::size_t> order;
    order.reserve(positions.size());
    for (const std::size_t at : positions)
        if (expiredBy(cookies[at], now)) order.push_back(at);
    for (const std::size_t at : positions)
        if (!expiredBy(cookies[at], now)) order.push_back(at);
    order.resize(std::min(count, order.size()));
    // Sorting allows binary_search in the erase below, and the survivors keep their oldest-first
    // order.
    std::sort(order.begin(), order.end());
    std::erase_if(positions, [&order](std::size_t at) {
        return std::binary_search(order.begin(), order.end(), at);
    });
}

}  // namespace

std::optional<StoredCookie> readStoredCookie(std::string_view line) {
    // Seven fields; the value is whatever follows the sixth tab.
    std::string_view fields[7];
    std::string_view rest = line;
    // Only six tabs are split on, so a value that contains tabs stays whole in fields[6].
    for (int i = 0; i < 6; ++i) {
        const std::size_t tab = rest.find('\t');
        if (tab == std::string_view::npos) return std::nullopt;
        fields[i] = rest.substr(0, tab);
        rest.remove_prefix(tab + 1);
    }
    fields[6] = rest;
    StoredCookie cookie;
    cookie.line = Text(line);
    std::string_view domain = fields[0];
    if (domain.starts_with(kHttpOnly)) domain.remove_prefix(kHttpOnly.size());
    // The key keeps a leading dot, so ".a.com" and "a.com" stay separate cookies that fall under
    // the same host.
    cookie.key = toLower(domain) + '\t' + Text(fields[2]) + '\t' + Text(fields[5]);
    if (domain.starts_with('.')) domain.remove_prefix(1);
    cookie.host = toLower(domain);
    const std::string_view expires = fields[4];
    if (std::from_chars(expires.data(), expires.data() + expires.size(), cookie.expires).ec !=
        std::errc())
        cookie.expires = 0;
    cookie.bytes = fields[5].size() + fields[6].size();
    return cookie;
}

std::vector<std::size_t> cookiesKept(const std::vector<StoredCookie>& oldestFirst, std::int64_t now,
                                     const CookieBounds& bounds) {
    std::map<Text, std::vector<std::size_t>> byHost;
    for (std::size_t at = 0; at < oldestFirst.size(); ++at)
        if (oldestFirst[at].bytes <= bounds.bytesEach) byHost[oldestFirst[at].host].push_back(at);
    std::vector<std::size_t> kept;
    for (auto& [host, positions] : byHost) {
        if (positions.size() > bounds.perHost)
            dropOldest(positions, positions.size() - bounds.perHost, oldestFirst, now);
        kept.insert(kept.end(), positions.begin(), positions.end());
    }
    // The map walks hosts in name order, so sorting the indices restores the oldest-first order
    // that dropOldest needs for the total limit.
    std::sort(kept.begin(), kept.end());
    if (kept.size() > bounds.total) dropOldest(kept, kept.size() - bounds.total, oldestFirst, now);
    return kept;
}

std::vector<StoredCookie> CookieAges::oldestFirst(std::vector<StoredCookie> listed) {
    std::unordered_map<Text, std::uint64_t> seen;
    std::vector<std::pair<std::uint64_t, std::size_t>> order;
    order.reserve(listed.size());
    for (std::size_t at = 0; at < listed.size(); ++at) {
        const auto known = firstSeen_.find(listed[at].key);
        // A key not seen before gets the next counter value, so new cookies rank after all known
        // ones, in listing order.
        const std::uint64_t age = known != firstSeen_.end() ? known->second : next_++;
        seen.emplace(listed[at].key, age);
        order.emplace_back(age, at);
    }
    // Only keys present in this listing are remembered, so a cookie that has left the store starts
    // fresh if it comes back.
    firstSeen_ = std::move(seen);
    // Stable, so cookies with equal ages keep libcurl's listing order.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<StoredCookie> sorted;
    sorted.reserve(listed.size());
    for (const auto& [age, at] : order) sorted.push_back(std::move(listed[at]));
    return sorted;
}

void CookieAges::forget(const Text& key) { firstSeen_.erase(key); }

void CookieAges::clear() {
    firstSeen_.clear();
    // Resetting the counter is only sound together with the emptied map, because every age is then
    // assigned again.
    next_ = 0;
}

void boundCookieShare(CURLSH* share, CookieAges& ages, const CookieBounds& bounds,
                      std::int64_t now) {
    const EasyPtr easy = newEasy();
    if (!easy || share == nullptr) return;
    curl_easy_setopt(easy.get(), CURLOPT_SHARE, share);
    // An empty file name switches on the cookie engine without reading any file.
    curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
    curl_slist* raw = nullptr;
    if (curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &raw) != CURLE_OK) return;
    const ListPtr listed(raw);
    std::vector<StoredCookie> cookies;
    for (const curl_slist* item = listed.get(); item != nullptr; item = item->next)
        if (std::optional<StoredCookie> cookie = readStoredCookie(item->data))
            cookies.push_back(std::move(*cookie));
    cookies = ages.oldestFirst(std::move(cookies));
    const std::vector<std::size_t> kept = cookiesKept(cookies, now, bounds);
    // When nothing is dropped, the store is left untouched.
    if (kept.size() == cookies.size()) return;
    // libcurl has no way to take one cookie out: the store is written anew.
    curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
    std::size_t next = 0;
    for (std::size_t at = 0; at < cookies.size(); ++at) {
        // kept is sorted, so a single forward index checks membership as the cookies are walked in
        // order.
        if (next < kept.size() && kept[next] == at) {
            curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, cookies[at].line.c_str());
            ++next;
        } else {
            // One set again later is a new cookie.
            ages.forget(cookies[at].key);
        }
    }
}

}  // namespace varnel::web
