// The address and header-text helpers: an address or header line, two
// markers and a start position, as zero-separated fields.
#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz/fuzz_input.h"
#include "web/address.h"
#include "web/url.h"

using namespace varnel;

namespace {

// An IPv6 host as readAddress holds it, against the C library's reading of
// the brackets as written: the same sixteen bytes, and the one spelling the
// library writes for them (it writes an address that ends in an IPv4 one in
// dotted form, which the URL Standard does not), with the port after the
// closing bracket.
void checkIpv6(std::string_view authority, const web::Address& address) {
    const std::size_t close = authority.find(']');
    FUZZ_CHECK(authority.starts_with('[') && close != std::string_view::npos);
    FUZZ_CHECK(address.host.starts_with('[') && address.host.ends_with(']'));
    const std::string written(authority.substr(1, close - 1));
    const std::string held = address.host.substr(1, address.host.size() - 2);
    in6_addr fromWritten{};
    in6_addr fromHeld{};
    FUZZ_CHECK(inet_pton(AF_INET6, written.c_str(), &fromWritten) == 1);
    FUZZ_CHECK(inet_pton(AF_INET6, held.c_str(), &fromHeld) == 1);
    FUZZ_CHECK(std::memcmp(&fromWritten, &fromHeld, sizeof fromWritten) == 0);
    char spelled[INET6_ADDRSTRLEN] = {};
    FUZZ_CHECK(inet_ntop(AF_INET6, &fromHeld, spelled, sizeof spelled) != nullptr);
    if (std::strchr(spelled, '.') == nullptr) FUZZ_CHECK(held == spelled);
    const std::string_view port = authority.substr(close + 1);
    if (port.size() <= 1) {
        FUZZ_CHECK(address.port == web::defaultPort(address.secure));
    } else {
        const int value = toInt(port.substr(1));
        FUZZ_CHECK(address.port == (value == 0 ? web::defaultPort(address.secure) : value));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto f = fuzz::fields(fuzz::asBytes(data, size), 4);
    const Text& url = f[0];

    for (const bool registrableOnly : {false, true}) {
        for (const bool keepPort : {false, true}) {
            const Text host = web::urlHost(url, registrableOnly, keepPort);
            // The host runs to the first "/", lowered.
            FUZZ_CHECK(host.find('/') == Text::npos);
            FUZZ_CHECK(std::none_of(host.begin(), host.end(),
                                    [](char c) { return c >= 'A' && c <= 'Z'; }));
            if (!keepPort) FUZZ_CHECK(host.find(':') == Text::npos);
            if (registrableOnly) FUZZ_CHECK(std::count(host.begin(), host.end(), '.') <= 1);
        }
    }
    // The pieces put together again are the address.
    const web::AddressPieces pieces = web::cutAddress(url);
    FUZZ_CHECK(pieces.authority.find('/') == std::string_view::npos);
    FUZZ_CHECK(pieces.target.empty() || pieces.target.starts_with('/'));
    const std::size_t schemeSize = pieces.schemed ? (pieces.secure ? 8 : 7) : 0;
    FUZZ_CHECK(schemeSize + pieces.authority.size() + pieces.target.size() == url.size() &&
               url.ends_with(Text(pieces.authority) + Text(pieces.target)));

    const int port = web::urlPort(url);
    const Text path = web::urlPath(url);
    // Either the default "/" or the tail of the address from a "/".
    FUZZ_CHECK(path == "/" || (path.starts_with('/') && url.ends_with(path)));
    // An address with its scheme written out is the one the views read: where
    // readAddress reads it, they give its pieces (a host as written, the port
    // 0 for an empty port or port 0). The views cut an IPv6 host at its first
    // colon, so such a host is read here independently.
    const auto address = web::readAddress(url);
    if (address && pieces.schemed && pieces.authority.starts_with('[')) {
        checkIpv6(pieces.authority, *address);
        FUZZ_CHECK(path == address->target);
    } else if (address && pieces.schemed) {
        const Text host = web::urlHost(url);
        FUZZ_CHECK(host == address->host ||
                   address->host.find_first_not_of("0123456789.") == Text::npos);
        FUZZ_CHECK(port == address->port ||
                   (port == 0 && address->port == web::defaultPort(address->secure)));
        FUZZ_CHECK(path == address->target);
    }

    const Text value = web::headerValue(url);
    FUZZ_CHECK(fuzz::isTrimmed(value) && url.find(value) != Text::npos);

    const int startPos = toInt(f[3]);
    for (const bool caseSensitive : {false, true}) {
        const Text between = web::textBetween(url, f[1], f[2], startPos, caseSensitive);
        FUZZ_CHECK(url.find(between) != Text::npos);
    }
    return 0;
}
