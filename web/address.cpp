#include "web/address.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace varnel::web {
namespace {

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";

bool isHostByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// The pieces of a host between its dots; a final empty piece (a host ending
// in ".") is left out, as browsers leave it out.
std::vector<std::string_view> hostLabels(std::string_view host) {
    std::vector<std::string_view> labels;
    for (std::size_t from = 0;;) {
        const std::size_t dot = host.find('.', from);
        labels.push_back(host.substr(from, dot - from));
        if (dot == std::string_view::npos) break;
        from = dot + 1;
    }
    if (labels.size() > 1 && labels.back().empty()) labels.pop_back();
    return labels;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool hasHexPrefix(std::string_view label) {
    return label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X');
}

// Whether a host names an IPv4 address, as browsers decide it: its last
// label is decimal digits, or "0x" and hex digits.
bool endsInNumber(std::string_view host) {
    const std::string_view last = hostLabels(host).back();
    if (!last.empty() &&
        std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    return hasHexPrefix(last) && std::all_of(last.begin() + 2, last.end(), isHexDigit);
}

// One part of an IPv4 address (lower case): decimal, octal after a leading
// "0", hex after "0x". Values past 2^32 all read as 2^32, which no part may be.
std::optional<std::uint64_t> ipv4Part(std::string_view part) {
    if (part.empty()) return std::nullopt;
    std::uint64_t radix = 10;
    if (hasHexPrefix(part)) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() > 1 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    constexpr std::uint64_t kBeyond = std::uint64_t{1} << 32;
    std::uint64_t value = 0;
    static constexpr std::string_view kDigits = "0123456789abcdef";  // the host is lower case
    for (const char c : part) {
        const std::size_t digit = kDigits.find(c);
        if (digit == std::string_view::npos || digit >= radix) return std::nullopt;
        value = std::min(value * radix + digit, kBeyond);
    }
    return value;
}

// The dotted form of a host that names an IPv4 address in any of the
// spellings browsers read ("2130706433", "0x7f.1", "0177.0.0.01"); nothing
// when it is no such address. The last part fills the bytes the others leave.
std::optional<Text> dottedIpv4(std::string_view host) {
    const std::vector<std::string_view> labels = hostLabels(host);
    if (labels.size() > 4) return std::nullopt;
    std::uint64_t address = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::optional<std::uint64_t> part = ipv4Part(labels[i]);
        if (!part) return std::nullopt;
        if (i + 1 < labels.size()) {
            if (*part > 255) return std::nullopt;
            address |= *part << (8 * (3 - i));
        } else {
            if (*part >= std::uint64_t{1} << (8 * (4 - i))) return std::nullopt;
            address |= *part;
        }
    }
    return toText(static_cast<int>(address >> 24)) + "." +
           toText(static_cast<int>((address >> 16) & 0xFF)) + "." +
           toText(static_cast<int>((address >> 8) & 0xFF)) + "." +
           toText(static_cast<int>(address & 0xFF));
}

}  // namespace

AddressPieces cutAddress(std::string_view url) {
    AddressPieces pieces;
    if (startsWithIgnoringCase(url, kHttps)) {
        pieces.schemed = pieces.secure = true;
        url.remove_prefix(kHttps.size());
    } else if (startsWithIgnoringCase(url, kHttp)) {
        pieces.schemed = true;
        url.remove_prefix(kHttp.size());
    }
    const std::size_t slash = url.find('/');
    pieces.authority = url.substr(0, slash);
    if (slash != std::string_view::npos) pieces.target = url.substr(slash);
    return pieces;
}

std::optional<Address> readAddress(std::string_view url) {
    const AddressPieces pieces = cutAddress(url);
    // "ftp://a.example/": a scheme this program does not speak.
    if (!pieces.schemed && pieces.authority.ends_with(':') && pieces.target.starts_with("//"))
        return std::nullopt;
    Address address;
    address.secure = pieces.secure;
    address.target = pieces.target.empty() ? Text("/") : Text(pieces.target);

    const std::string_view authority = pieces.authority;
    const std::size_t colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    if (host.empty() || !std::all_of(host.begin(), host.end(), isHostByte)) return std::nullopt;
    address.host = toLower(host);
    // A host that ends in a number is an IPv4 address: every piece of the
    // request names it in dotted form, or the address is no address.
    if (endsInNumber(address.host)) {
        std::optional<Text> dotted = dottedIpv4(address.host);
        if (!dotted) return std::nullopt;
        address.host = std::move(*dotted);
    }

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

}  // namespace varnel::web
