// Building the request from caller texts: the extra header text, the address
// and the cookie text, as zero-separated fields. No line of the request may
// carry a CR or LF, the request target no blank or control byte; every piece
// of the request names the one host the address is read as; and libcurl puts
// every header line on the wire as written.
#include <algorithm>

#include "fuzz/fuzz_input.h"
#include "web/address.h"
#include "web/fetch_steps.h"
#include "web/url.h"

using namespace varnel;

namespace {

bool isSingleLine(std::string_view s) {
    return s.find('\r') == std::string_view::npos && s.find('\n') == std::string_view::npos;
}

bool hasUnsafeByte(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b <= 0x20 || b == 0x7F;
    });
}

bool startsWithIgnoringCase(std::string_view s, std::string_view lowerPrefix) {
    return s.size() >= lowerPrefix.size() &&
           toLower(s.substr(0, lowerPrefix.size())) == lowerPrefix;
}

// What libcurl's documentation and source say it does with one entry of its
// header list: the entry goes out as it is when it has a colon after its first
// byte and a byte other than its blanks (space, tab, CR, LF, VT, FF) after
// that colon; otherwise it is rewritten or dropped.
bool libcurlSendsVerbatim(std::string_view entry) {
    const std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    return entry.find_first_not_of(" \t\r\n\v\f", colon + 1) != std::string_view::npos;
}

void checkAddress(const Text& url) {
    const std::optional<web::Address> address = web::readAddress(url);
    if (!address) return;
    // The host is one name: nothing that could end it or smuggle in another.
    FUZZ_CHECK(!address->host.empty());
    FUZZ_CHECK(std::all_of(address->host.begin(), address->host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    }));
    FUZZ_CHECK(address->port >= 1 && address->port <= 65535);
    // The target is the address's tail from a "/", or "/" when it has none.
    FUZZ_CHECK(address->target.starts_with('/') &&
               (url.ends_with(address->target) || address->target == "/"));
    // Written out and read again, the address is the same one.
    const std::optional<web::Address> again = web::readAddress(web::addressText(*address));
    FUZZ_CHECK(again && again->secure == address->secure && again->host == address->host &&
               again->port == address->port && again->target == address->target);
    // The proxy's request line: one line, three parts.
    const Text absolute =
        "http://" + web::hostAndPort(*address) + web::safeRequestTarget(address->target);
    FUZZ_CHECK(!hasUnsafeByte(absolute));
    // With its scheme written out, the address's host is the one urlHost
    // finds, and its port the one urlPort finds (which says 0 for an empty
    // port or port 0, read here as the scheme's own).
    if (web::hasHttpScheme(url)) {
        FUZZ_CHECK(web::urlHost(url) == address->host);
        const int port = web::urlPort(url);
        FUZZ_CHECK(port == address->port ||
                   (port == 0 && address->port == web::defaultPort(address->secure)));
    }
}

// The entries libcurl gets put every line on the wire byte for byte, in
// order after the agent line.
void checkHeaderEntries(const Text& agent, const TextArray& lines) {
    const TextArray entries = web::headerEntries(agent, lines);
    Text sent;
    for (const Text& entry : entries) {
        FUZZ_CHECK(libcurlSendsVerbatim(entry));
        // libcurl rewrites a Host line it sees at the start of an entry.
        FUZZ_CHECK(!startsWithIgnoringCase(entry, "host:") &&
                   !startsWithIgnoringCase(entry, "host;"));
        sent += entry + "\r\n";
    }
    Text expected;
    const auto ownAgent = std::find_if(lines.begin(), lines.end(), [](const Text& line) {
        return startsWithIgnoringCase(line, "user-agent:");
    });
    if (ownAgent != lines.end()) {
        expected = *ownAgent + "\r\n";
    } else {
        expected = (agent.empty() ? Text("User-Agent:") : "User-Agent: " + agent) + "\r\n";
    }
    for (auto line = lines.begin(); line != lines.end(); ++line)
        if (line != ownAgent) expected += *line + "\r\n";
    FUZZ_CHECK(sent == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto f = fuzz::fields(fuzz::asBytes(data, size), 3);
    Text extraHeaders = f[0];
    const Text& url = f[1];
    const Text& cookieText = f[2];

    const Text agent = web::agentFor(extraHeaders);
    FUZZ_CHECK(isSingleLine(web::singleLine(agent)));

    const Text before = extraHeaders;
    web::completeExtraHeaders(extraHeaders, url, cookieText);
    // Only ever appended to, never rewritten.
    FUZZ_CHECK(extraHeaders.starts_with(before));
    for (const Text& line : web::requestHeaderLines(extraHeaders))
        FUZZ_CHECK(!line.empty() && isSingleLine(line));
    // What the caller's texts add cannot start a line the caller did not write.
    const Text added = extraHeaders.substr(before.size());
    std::size_t starts = 0;
    for (std::size_t at = added.find("\r\n"); at != Text::npos; at = added.find("\r\n", at + 2))
        ++starts;
    FUZZ_CHECK(starts <= 5);

    checkHeaderEntries(web::singleLine(agent), web::requestHeaderLines(extraHeaders));
    checkAddress(url);
    return 0;
}
