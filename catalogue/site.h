// The catalogue site's address rules in one place: every address the program
// asks for, the search form, and the two row patterns that cut the site's list
// pages into rows, all built from the site's base address.
#pragma once

#include <cstdint>
#include <utility>

#include "text/text.h"

namespace varnel::catalogue {

// A value: copy it freely. Keywords are UTF-8, as the site takes them, made
// from what the user typed; unlike the program's other texts they never pass
// through code page 936, which lacks many characters. In the form and the
// addresses those bytes stand as they are, except the few that would change
// the form or the address ("&", "=", "+", "%", "#", "?", blanks, control
// bytes), which are percent-encoded so the site reads the keyword as typed.
class Site {
public:
    // base: scheme, host and trailing "/"; every address starts with it.
    explicit Site(Text base) : base_(std::move(base)) {}

    const Text& base() const { return base_; }

    // Ranking page `page` as the start-up load asks for it: unlike every
    // paging address, without the ".html" ending.
    Text rankingStartAddress(std::int32_t page) const;
    // Ranking page `page` as the paging buttons ask for it.
    Text rankingPageAddress(std::int32_t page) const;
    // Ranking page 1, as the "小说排行榜" button asks for it.
    Text rankingHomeAddress() const;
    Text latestUpdatesAddress() const;

    // The search form: searchFormBody(keywordUtf8) posted to searchFormAddress().
    Text searchFormAddress() const;
    static Text searchFormBody(const Text& keywordUtf8);
    // Result page `page` of a search for `keywordUtf8`, fetched by GET.
    Text searchResultAddress(const Text& keywordUtf8, std::int32_t page) const;

    // Rows of the ranking and latest-updates pages (7 groups) and of the
    // search result pages (6 groups). The base goes in as it stands, so its
    // dots match any character; only the brackets of an IPv6 address
    // ("http://[::1]:8936/") are escaped, which would make a character class.
    Text rankingRowPattern() const;
    Text searchRowPattern() const;

private:
    // The base as it goes into a row pattern.
    Text patternBase() const;

    Text base_;
};

}  // namespace varnel::catalogue
