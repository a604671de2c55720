#include "web/address.h"

#include <algorithm>

namespace varnel::web {
namespace {

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && toLower(text.substr(0, prefix.size())) == prefix;
}

bool isHostByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether the reference begins with a scheme name and its ":" (before any
// "/", "?" or "#"), as "http:", "mailto:" or "javascript:" do.
bool hasScheme(std::string_view reference) {
    if (reference.empty() || !isAlpha(reference.front())) return false;
    for (char c : reference.substr(1)) {
        if (c == ':') return true;
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// The path with its "." and ".." segments worked out, as a browser does
// before it asks for a page: "/a/b/../c/./d" is "/a/c/d".
Text withoutDotSegments(std::string_view input) {
    Text output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./") || input.starts_with("/./")) {
            input.remove_prefix(2);  // "/./x" becomes "/x"
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const std::size_t last = output.rfind('/');
            output.erase(last == Text::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            const std::size_t end = input.find('/', 1);
            output.append(input.substr(0, end));
            input = end == std::string_view::npos ? std::string_view() : input.substr(end);
        }
    }
    return output;
}

}  // namespace

std::optional<Address> readAddress(std::string_view url) {
    Address address;
    std::string_view rest = url;
    if (startsWithIgnoringCase(rest, kHttps)) {
        address.secure = true;
        rest.remove_prefix(kHttps.size());
    } else if (startsWithIgnoringCase(rest, kHttp)) {
        rest.remove_prefix(kHttp.size());
    } else {
        const std::size_t scheme = rest.find("://");
        if (scheme != std::string_view::npos && rest.find('/') == scheme + 1) return std::nullopt;
    }
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    address.target = slash == std::string_view::npos ? Text("/") : Text(rest.substr(slash));

    const std::size_t colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    if (host.empty() || !std::all_of(host.begin(), host.end(), isHostByte)) return std::nullopt;
    address.host = toLower(host);

    int port = 0;
    if (colon != std::string_view::npos) {
        for (char c : authority.substr(colon + 1)) {
            if (c < '0' || c > '9') return std::nullopt;
            port = port * 10 + (c - '0');
            if (port > kMaxPort) return std::nullopt;
        }
    }
    // No port, an empty one or 0: the scheme's own.
    address.port = port == 0 ? defaultPort(address.secure) : port;
    return address;
}

int defaultPort(bool secure) { return secure ? 443 : 80; }

Text hostAndPort(const Address& address) {
    if (address.port == defaultPort(address.secure)) return address.host;
    return address.host + ":" + toText(address.port);
}

Text addressText(const Address& address) {
    return Text(address.secure ? kHttps : kHttp) + hostAndPort(address) + address.target;
}

bool hasHttpScheme(std::string_view text) {
    return startsWithIgnoringCase(text, kHttp) || startsWithIgnoringCase(text, kHttps);
}

std::optional<Text> resolveReference(const Address& base, std::string_view reference) {
    if (reference.empty()) return std::nullopt;
    Text resolved;
    if (hasScheme(reference)) {
        if (!hasHttpScheme(reference)) return std::nullopt;
        resolved = Text(reference);
    } else if (reference.starts_with("//")) {
        resolved = Text(base.secure ? "https:" : "http:") + Text(reference);
    } else {
        // The base's path ends at its query or fragment, its query at its fragment.
        const std::string_view target = base.target;
        const std::size_t baseQueryAt = target.find_first_of("?#");
        const std::string_view basePath = target.substr(0, baseQueryAt);
        const std::string_view baseQuery =
            baseQueryAt == std::string_view::npos || target[baseQueryAt] == '#'
                ? std::string_view()
                : target.substr(baseQueryAt, target.find('#') - baseQueryAt);

        const std::size_t restAt = reference.find_first_of("?#");
        const std::string_view path = reference.substr(0, restAt);
        const std::string_view rest =
            restAt == std::string_view::npos ? std::string_view() : reference.substr(restAt);

        resolved = Text(base.secure ? kHttps : kHttp) + hostAndPort(base);
        if (path.empty()) {
            resolved += basePath;
            if (rest.starts_with('#')) resolved += baseQuery;
        } else if (path.starts_with('/')) {
            resolved += withoutDotSegments(path);
        } else {
            // Relative to the folder of the base's path (which always starts with "/").
            Text merged(basePath.substr(0, basePath.rfind('/') + 1));
            merged += path;
            resolved += withoutDotSegments(merged);
        }
        resolved += rest;
    }
    if (!readAddress(resolved)) return std::nullopt;
    return resolved;
}

}  // namespace varnel::web
