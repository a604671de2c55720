// Building the request from caller texts: the extra header text, the address
// and the cookie text, as zero-separated fields. The request head is put
// together as the page request sends it and read back as a lenient server
// would: every line the program meant to send is one line there, the caller's
// lines come through, and what the program adds is the default lines alone.
// Every piece of the request names the one host the address is read as, and
// libcurl puts every header line on the wire as written.
#include <algorithm>
#include <array>

#include "fuzz/fuzz_input.h"
#include "web/address.h"
#include "web/request_text.h"
#include "web/url.h"

using namespace varnel;

namespace {

bool hasLineBreak(std::string_view s) {
    return s.find('\r') != std::string_view::npos || s.find('\n') != std::string_view::npos;
}

// A server that takes LF as the end of a line, with or without CR before it.
// The head ends at its first empty line.
std::vector<std::string_view> readHead(std::string_view head) {
    std::vector<std::string_view> lines;
    while (!head.empty()) {
        const std::size_t lf = head.find('\n');
        std::string_view line = head.substr(0, lf);
        head.remove_prefix(lf == std::string_view::npos ? head.size() : lf + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty()) {
            // Nothing may follow the blank line that ends the head.
            FUZZ_CHECK(head.empty());
            break;
        }
        // A CR left inside a line ends it for some servers.
        FUZZ_CHECK(line.find('\r') == std::string_view::npos);
        lines.push_back(line);
    }
    return lines;
}

// The caller's header lines, as the protocol reads the caller's text: the
// pieces between CRLFs, empty ones left out.
std::vector<std::string_view> callerLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        const std::string_view line = text.substr(0, end);
        if (!line.empty()) lines.push_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
    }
    return lines;
}

// The only lines the program may add to the caller's, each at most once.
constexpr std::array<std::string_view, 5> kAddedNames = {"Referer", "Accept", "Accept-Language",
                                                         "Content-Type", "Cookie"};

bool hasUnsafeByte(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b <= 0x20 || b == 0x7F;
    });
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

bool isDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The last label (a final empty one aside) is digits, or "0x" and hex digits.
bool endsInNumber(std::string_view host) {
    if (host.size() > 1 && host.ends_with('.')) host.remove_suffix(1);
    const std::string_view last = host.substr(host.rfind('.') + 1);
    if (isDigits(last)) return true;
    return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
           std::all_of(last.begin() + 2, last.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// "a.b.c.d", each a byte in decimal without leading zeros.
bool isDottedQuad(std::string_view host) {
    int parts = 0;
    while (true) {
        const std::size_t dot = host.find('.');
        const std::string_view part = host.substr(0, dot);
        if (!isDigits(part) || part.size() > 3 || (part.size() > 1 && part[0] == '0') ||
            std::stoi(std::string(part)) > 255)
            return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
    }
    return parts == 4;
}

void checkAddress(const Text& url) {
    const std::optional<web::Address> address = web::readAddress(url);
    if (!address) return;
    // The host is one name, or an IPv6 address in brackets: nothing that could
    // end it or smuggle in another.
    const Text& host = address->host;
    FUZZ_CHECK(!host.empty());
    const bool ipv6 = host.starts_with('[');
    if (ipv6) {
        FUZZ_CHECK(host.size() > 2 && host.ends_with(']'));
        FUZZ_CHECK(std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
            return (c >= 'a' && c <= 'f') || (c >= '0' && c <= '9') || c == ':';
        }));
    } else {
        FUZZ_CHECK(std::all_of(host.begin(), host.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                   c == '_';
        }));
    }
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
    // A host that ends in a number is an IPv4 address in dotted form, four
    // decimal bytes, which reads as itself.
    if (endsInNumber(address->host)) FUZZ_CHECK(isDottedQuad(address->host));
    // With its scheme written out, the address's host is the one urlHost
    // finds (or that host's IPv4 address in dotted form), and its port the
    // one urlPort finds (which says 0 for an empty port or port 0, read here
    // as the scheme's own). Those views cut an IPv6 host at its first colon
    // (fuzz_url reads such a host on its own).
    if (web::cutAddress(url).schemed && !ipv6) {
        const Text written = web::urlHost(url);
        FUZZ_CHECK(written == address->host ||
                   (endsInNumber(written) && isDottedQuad(address->host)));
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

    // The same steps as the page request, in its order.
    const Text named = web::agentFor(extraHeaders);
    const Text agent = web::singleLine(named);
    const Text before = extraHeaders;
    web::completeExtraHeaders(extraHeaders, url, cookieText);
    const TextArray wire = web::requestHeaderLines(extraHeaders);
    const std::optional<web::Address> address = web::readAddress(url);
    const Text target = web::safeRequestTarget(address ? address->target : web::urlPath(url));

    // Only ever appended to, never rewritten.
    FUZZ_CHECK(extraHeaders.starts_with(before));

    Text head = "GET " + target + " HTTP/1.1\r\nUser-Agent: " + agent + "\r\n";
    for (const Text& line : wire) head += line + "\r\n";
    head += "\r\n";
    const std::vector<std::string_view> seen = readHead(head);

    // One line on the server for each line sent: none split, none lost.
    FUZZ_CHECK(seen.size() == 2 + wire.size());

    // The request line: method, target and version, split at blanks; ASCII
    // without controls.
    const std::string_view requestLine = seen[0];
    FUZZ_CHECK(std::count(requestLine.begin(), requestLine.end(), ' ') == 2);
    FUZZ_CHECK(std::none_of(requestLine.begin(), requestLine.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b >= 0x7F;
    }));
    FUZZ_CHECK(requestLine.substr(4, requestLine.size() - 4 - 9) == target);

    // The agent the caller named reaches the server as named when it can.
    FUZZ_CHECK(seen[1].starts_with("User-Agent: "));
    if (!hasLineBreak(named)) FUZZ_CHECK(seen[1].substr(12) == named);

    // The caller's own lines come first, as written when they hold no line break.
    const std::vector<std::string_view> own = callerLines(before);
    FUZZ_CHECK(own.size() <= wire.size());
    for (std::size_t i = 0; i < own.size(); ++i) {
        const std::string_view line = seen[2 + i];
        FUZZ_CHECK(line.size() == own[i].size());
        if (!hasLineBreak(own[i])) FUZZ_CHECK(line == own[i]);
    }

    // Every line after them is one of the default lines, each at most once.
    std::array<int, kAddedNames.size()> counts{};
    for (std::size_t i = 2 + own.size(); i < seen.size(); ++i) {
        const std::string_view line = seen[i];
        const auto known = std::find_if(kAddedNames.begin(), kAddedNames.end(), [&](auto name) {
            return line.starts_with(name) && line.substr(name.size()).starts_with(": ");
        });
        FUZZ_CHECK(known != kAddedNames.end());
        FUZZ_CHECK(++counts[static_cast<std::size_t>(known - kAddedNames.begin())] == 1);
        // The Referer the program adds names the address in ASCII: every byte
        // from 0x80 written as an escape of two upper-case hex digits.
        if (*known == "Referer") {
            FUZZ_CHECK(std::none_of(line.begin(), line.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
            FUZZ_CHECK(std::count(line.begin(), line.end(), '%') >=
                       std::count_if(url.begin(), url.end(),
                                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
        }
    }

    checkHeaderEntries(agent, wire);
    checkAddress(url);
    return 0;
}
