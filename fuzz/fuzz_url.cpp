// The address and header-text helpers: an address or header line, two
// markers and a start position, as zero-separated fields.
#include <algorithm>

#include "fuzz/fuzz_input.h"
#include "web/address.h"
#include "web/url.h"

using namespace varnel;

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
    // 0 for an empty port or port 0).
    if (const auto address = web::readAddress(url); address && pieces.schemed) {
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
