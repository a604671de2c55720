// The address of one exchange, taken apart once. Where to connect, the
// request target, the Host line and a proxy's request line are all built from
// this one reading, so no two pieces of a request can disagree about where it
// goes.
#pragma once

#include <optional>
#include <string_view>

#include "text/text.h"

namespace varnel::web {

inline constexpr int kMaxPort = 65535;

struct Address {
    bool secure = false;  // https
    // Lower case: a name of letters, digits, '-', '.' and '_'; an IPv4 address
    // in dotted form; or an IPv6 address in brackets, in the URL Standard's
    // compressed form ("[::1]"), so each address has one spelling.
    Text host{};
    int port = 0;   // 1 to kMaxPort
    Text target{};  // path, query and fragment as written; "/" when none
};

// An address cut into its pieces as written, nothing checked or lowered: the
// scheme "http://" or "https://" (any case) when it opens with one, the
// authority up to the first "/" after it, and the target from that "/" on.
struct AddressPieces {
    bool schemed = false;  // it opens with "http://" or "https://"
    bool secure = false;   // it opens with "https://"
    std::string_view authority{};
    std::string_view target{};  // "" when there is no "/"
};
AddressPieces cutAddress(std::string_view url);

// An authority read: its host as Address holds it, and the port it writes.
struct Authority {
    Text host{};
    std::optional<int> port{};  // none when it writes none or an empty one
};

// The host up to the first ":" of the authority, or an IPv6 address in
// brackets, then the port after a ":". A host whose last label is a number is
// an IPv4 address in one of the spellings browsers read ("2130706433",
// "0x7f.1", "0177.0.0.1"), kept in dotted form ("127.0.0.1"); an IPv6 address
// is read as the URL Standard reads one ("[0::1]", "[::FFFF:127.0.0.1]") and
// kept in its compressed form ("[::1]", "[::ffff:7f00:1]"). Nothing when the
// host is empty or holds any other byte (a blank, a line break, "@", "?",
// "%", ...), when it ends in a number but is no IPv4 address, when the
// brackets hold no IPv6 address (a zone ID such as "%eth0" included), or when
// the port is not decimal digits up to kMaxPort.
std::optional<Authority> readAuthority(std::string_view authority);

// Reads the pieces of cutAddress (no scheme is http): the authority as
// readAuthority reads it, and the target. No port, an empty one or port 0 is
// the scheme's own. Nothing when the address names another scheme or its
// authority reads as none.
std::optional<Address> readAddress(std::string_view url);

int defaultPort(bool secure);
// What the Host line says: "host", or "host:port" off the scheme's own port.
Text hostAndPort(const Address& address);
// "http://" or "https://", hostAndPort, then the target as written.
Text addressText(const Address& address);

}  // namespace varnel::web
