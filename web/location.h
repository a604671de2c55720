// Where a Location line leads: its value resolved against the address of the
// page that sent it, as browsers read it for http and https (the URL
// Standard's parser): "http:/f/ok" and "http:f/ok" are paths on the same
// host, a backslash is a slash, "#top" names the same page, and every byte
// that a request target may not carry goes out percent-encoded.
#pragma once

#include <optional>
#include <string_view>

#include "web/address.h"

namespace varnel::web {

struct ResolvedLocation {
    // The target is in its wire form (path, query, fragment), except that the
    // fragment is kept: it never goes on the wire.
    Address address{};
    // The value named a scheme and a host and nothing after them but at most
    // one slash ("http://b.example", "https://b.example/").
    bool hostAlone = false;
};

// Nothing when the value names another scheme, or an authority that is no
// address this program connects to (no host, a port that is not decimal up to
// kMaxPort or is 0, a user name or password, an IPv6 literal with a zone ID,
// percent-encoded or non-ASCII hosts). An IPv6 literal is held as readAddress
// holds it ("[0::1]" names "[::1]"). An empty value names the page itself.
std::optional<ResolvedLocation> resolveLocation(const Address& base, std::string_view value);

// The one value an answer's Location lines give, trimmed: none when it has
// none, or when two of them differ, since browsers follow neither; the same
// value twice counts once.
std::optional<Text> soleLocation(const TextArray& values);

// The target without its fragment: what goes on the request line.
Text withoutFragment(std::string_view target);

}  // namespace varnel::web
