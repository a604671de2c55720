#include "web/address.h"

#include <algorithm>
#include <array>
#include <charconv>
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

// The value of a hex digit; -1 for any other byte.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isHexDigit(char c) { return hexDigit(c) >= 0; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool hasHexPrefix(std::string_view label) {
    return label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X');
}

// Whether a host names an IPv4 address, as browsers decide it: its last
// label is decimal digits, or "0x" and hex digits.
bool endsInNumber(std::string_view host) {
    const std::string_view last = hostLabels(host).back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), isDigit)) return true;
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

using Ipv6 = std::array<std::uint16_t, 8>;

// The dotted IPv4 address that ends an IPv6 one ("::ffff:127.0.0.1"), into
// the two pieces from `piece` on: four decimal bytes without leading zeros.
bool readIpv4Tail(std::string_view text, Ipv6& address, std::size_t piece) {
    int numbersSeen = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        if (numbersSeen > 0) {
            if (text[at] != '.' || numbersSeen == 4) return false;
            ++at;
        }
        if (at == text.size() || !isDigit(text[at])) return false;
        int value = -1;
        for (; at < text.size() && isDigit(text[at]); ++at) {
            if (value == 0) return false;  // a leading zero
            value = std::max(value, 0) * 10 + (text[at] - '0');
            if (value > 255) return false;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + value);
        ++numbersSeen;
        if (numbersSeen % 2 == 0) ++piece;
    }
    return numbersSeen == 4;
}

// The eight pieces of an IPv6 address, as the URL Standard's IPv6 parser
// reads the text between the brackets; nothing when it is none.
std::optional<Ipv6> readIpv6(std::string_view text) {
    Ipv6 address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t at = 0;
    if (text.starts_with(':')) {
        if (!text.starts_with("::")) return std::nullopt;
        at = 2;
        compress = ++piece;
    }
    while (at < text.size()) {
        if (piece == address.size()) return std::nullopt;
        if (text[at] == ':') {
            if (compress) return std::nullopt;
            ++at;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        for (; length < 4 && at < text.size() && hexDigit(text[at]) >= 0; ++at, ++length)
            value = value * 16 + static_cast<unsigned>(hexDigit(text[at]));
        if (at < text.size() && text[at] == '.') {
            // The digits read as hex were the first number of an IPv4 tail.
            if (length == 0 || piece > address.size() - 2) return std::nullopt;
            if (!readIpv4Tail(text.substr(at - length), address, piece)) return std::nullopt;
            piece += 2;
            break;
        }
        if (at < text.size()) {
            if (text[at] != ':') return std::nullopt;
            if (++at == text.size()) return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // The pieces after "::" move to the end; zeros fill the gap.
        std::size_t swaps = piece - *compress;
        for (std::size_t last = address.size() - 1; last != 0 && swaps > 0; --last, --swaps)
            std::swap(address[last], address[*compress + swaps - 1]);
    } else if (piece != address.size()) {
        return std::nullopt;
    }
    return address;
}

// The URL Standard's form of an IPv6 address, in brackets: pieces in lower-case
// hex without leading zeros, the first longest run of two or more zero pieces
// written "::".
Text ipv6Text(const Ipv6& address) {
    std::optional<std::size_t> compress;
    std::size_t longest = 1;
    for (std::size_t from = 0; from < address.size();) {
        std::size_t end = from;
        while (end < address.size() && address[end] == 0) ++end;
        if (end - from > longest) {
            longest = end - from;
            compress = from;
        }
        from = std::max(end, from + 1);
    }
    Text text = "[";
    for (std::size_t piece = 0; piece < address.size(); ++piece) {
        if (compress && piece >= *compress && piece < *compress + longest) {
            if (piece == *compress) text += piece == 0 ? "::" : ":";
            continue;
        }
        char digits[4];
        const auto written =
            std::to_chars(std::begin(digits), std::end(digits), address[piece], 16);
        text.append(std::begin(digits), written.ptr);
        if (piece + 1 < address.size()) text += ':';
    }
    return text + "]";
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

std::optional<Authority> readAuthority(std::string_view authority) {
    Authority read;
    std::string_view rest;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        const std::optional<Ipv6> address = readIpv6(authority.substr(1, close - 1));
        if (!address) return std::nullopt;
        read.host = ipv6Text(*address);
        rest = authority.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return std::nullopt;
    } else {
        const std::size_t colon = authority.find(':');
        const std::string_view host = authority.substr(0, colon);
        if (host.empty() || !std::all_of(host.begin(), host.end(), isHostByte)) return std::nullopt;
        read.host = toLower(host);
        // A host that ends in a number is an IPv4 address: every piece of the
        // request names it in dotted form, or the authority is no address.
        if (endsInNumber(read.host)) {
            std::optional<Text> dotted = dottedIpv4(read.host);
            if (!dotted) return std::nullopt;
            read.host = std::move(*dotted);
        }
        if (colon != std::string_view::npos) rest = authority.substr(colon);
    }
    if (rest.size() > 1) {
        int port = 0;
        for (const char c : rest.substr(1)) {
            if (!isDigit(c)) return std::nullopt;
            port = port * 10 + (c - '0');
            if (port > kMaxPort) return std::nullopt;
        }
        read.port = port;
    }
    return read;
}

std::optional<Address> readAddress(std::string_view url) {
    const AddressPieces pieces = cutAddress(url);
    // "ftp://a.example/": a scheme this program does not speak.
    if (!pieces.schemed && pieces.authority.ends_with(':') && pieces.target.starts_with("//"))
        return std::nullopt;
    std::optional<Authority> authority = readAuthority(pieces.authority);
    if (!authority) return std::nullopt;
    Address address;
    address.secure = pieces.secure;
    address.host = std::move(authority->host);
    // No port, an empty one or 0: the scheme's own.
    const int port = authority->port.value_or(0);
    address.port = port == 0 ? defaultPort(address.secure) : port;
    address.target = pieces.target.empty() ? Text("/") : Text(pieces.target);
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
