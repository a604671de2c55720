#include "web/location.h"

#include <vector>

namespace varnel::web {
namespace {

unsigned char byteOf(char c) { return static_cast<unsigned char>(c); }

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isSchemeByte(char c) {
    return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// In an http or https address a backslash is a slash.
bool isSlash(char c) { return c == '/' || c == '\\'; }

// Which bytes a part of the address carries percent-encoded: the URL
// Standard's path, special-query and fragment sets.
enum class Part { kPath, kQuery, kFragment };

bool encodedIn(Part part, unsigned char c) {
    // Controls, DEL and every byte from 0x80, whichever character it belongs to.
    if (c < 0x20 || c > 0x7E) return true;
    switch (part) {
        case Part::kPath:
            return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' ||
                   c == '`' || c == '{' || c == '}';
        case Part::kQuery:
            return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
        case Part::kFragment:
            return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    }
    return false;
}

void appendEncoded(Text& out, std::string_view bytes, Part part) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const unsigned char byte = byteOf(c);
        if (encodedIn(part, byte)) {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        } else {
            out.push_back(c);
        }
    }
}

bool isSingleDot(std::string_view segment) { return segment == "." || toLower(segment) == "%2e"; }

bool isDoubleDot(std::string_view segment) {
    const Text lowered = toLower(segment);
    return lowered == ".." || lowered == ".%2e" || lowered == "%2e." || lowered == "%2e%2e";
}

// An address taken apart the way the parser keeps it.
struct Pieces {
    std::vector<Text> path;  // the segments between slashes
    std::optional<Text> query;
    std::optional<Text> fragment;
};

// The base's path segments and query, from its target.
Pieces basePieces(std::string_view target) {
    Pieces pieces;
    const std::size_t pathEnd = target.find_first_of("?#");
    std::string_view path = target.substr(0, pathEnd);
    if (path.starts_with('/')) path.remove_prefix(1);
    for (std::size_t from = 0;;) {
        const std::size_t slash = path.find('/', from);
        pieces.path.emplace_back(path.substr(from, slash - from));
        if (slash == std::string_view::npos) break;
        from = slash + 1;
    }
    if (pathEnd != std::string_view::npos && target[pathEnd] == '?') {
        const std::size_t fragmentAt = target.find('#', pathEnd);
        pieces.query = Text(target.substr(pathEnd + 1, fragmentAt - pathEnd - 1));
    }
    return pieces;
}

// The query and fragment that follow a "?" or "#" at the start of `rest`.
void readQueryAndFragment(std::string_view rest, Pieces& pieces) {
    if (rest.starts_with('?')) {
        const std::size_t fragmentAt = rest.find('#');
        pieces.query.emplace();
        appendEncoded(*pieces.query, rest.substr(1, fragmentAt - 1), Part::kQuery);
        rest = fragmentAt == std::string_view::npos ? std::string_view() : rest.substr(fragmentAt);
    }
    if (rest.starts_with('#')) {
        pieces.fragment.emplace();
        appendEncoded(*pieces.fragment, rest.substr(1), Part::kFragment);
    }
}

// Reads path segments onto `pieces.path` from the start of a segment, then
// the query and fragment; "." and ".." segments are worked out as they come.
void readPath(std::string_view rest, Pieces& pieces) {
    Text segment;
    std::size_t at = 0;
    for (;; ++at) {
        const bool end = at == rest.size();
        const char c = end ? '\0' : rest[at];
        if (!end && !isSlash(c) && c != '?' && c != '#') {
            appendEncoded(segment, rest.substr(at, 1), Part::kPath);
            continue;
        }
        // A dot segment at the end names the folder: it leaves an empty segment.
        const bool slashFollows = !end && isSlash(c);
        if (isDoubleDot(segment)) {
            if (!pieces.path.empty()) pieces.path.pop_back();
            if (!slashFollows) pieces.path.emplace_back();
        } else if (isSingleDot(segment)) {
            if (!slashFollows) pieces.path.emplace_back();
        } else {
            pieces.path.push_back(segment);
        }
        segment.clear();
        if (!slashFollows) break;
    }
    readQueryAndFragment(rest.substr(at), pieces);
}

Text targetOf(const Pieces& pieces) {
    Text target;
    for (const Text& segment : pieces.path) {
        target.push_back('/');
        target += segment;
    }
    if (target.empty()) target.push_back('/');
    if (pieces.query) target += "?" + *pieces.query;
    if (pieces.fragment) target += "#" + *pieces.fragment;
    return target;
}

}  // namespace

std::optional<ResolvedLocation> resolveLocation(const Address& base, std::string_view value) {
    // Blanks and controls around the value go, and tabs and line breaks anywhere in it.
    while (!value.empty() && byteOf(value.front()) <= 0x20) value.remove_prefix(1);
    while (!value.empty() && byteOf(value.back()) <= 0x20) value.remove_suffix(1);
    Text input;
    input.reserve(value.size());
    for (const char c : value)
        if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);
    std::string_view rest = input;

    // A scheme: letters first, then letters, digits, "+", "-" or ".", then ":".
    std::optional<bool> secure;
    if (!rest.empty() && isAlpha(rest.front())) {
        std::size_t colon = 1;
        while (colon < rest.size() && isSchemeByte(rest[colon])) ++colon;
        if (colon < rest.size() && rest[colon] == ':') {
            const Text scheme = toLower(rest.substr(0, colon));
            if (scheme == "http") {
                secure = false;
            } else if (scheme == "https") {
                secure = true;
            } else {
                return std::nullopt;
            }
            rest.remove_prefix(colon + 1);
        }
    }

    ResolvedLocation resolved;
    Address& address = resolved.address;
    address.secure = secure.value_or(base.secure);
    Pieces pieces;
    // The other scheme always names a host; the base's own, or none, only
    // after two slashes.
    const bool otherScheme = secure && *secure != base.secure;
    if (otherScheme || (rest.size() >= 2 && isSlash(rest[0]) && isSlash(rest[1]))) {
        while (!rest.empty() && isSlash(rest.front())) rest.remove_prefix(1);
        const std::size_t end = rest.find_first_of("/\\?#");
        const std::string_view authority = rest.substr(0, end);
        const std::optional<Authority> named = readAuthority(authority);
        // Port 0 is no port to connect to: browsers refuse it. A request's own
        // address keeps reading it as the scheme's own.
        if (!named || named->port == 0) return std::nullopt;
        address.host = named->host;
        address.port = named->port.value_or(defaultPort(address.secure));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        resolved.hostAlone = secure && (rest.empty() || (rest.size() == 1 && isSlash(rest[0])));
        if (!rest.empty() && isSlash(rest.front())) rest.remove_prefix(1);
        readPath(rest, pieces);
    } else {
        address.host = base.host;
        address.port = base.port;
        const Pieces from = basePieces(base.target);
        if (rest.empty()) {
            pieces.path = from.path;
            pieces.query = from.query;
        } else if (isSlash(rest.front())) {
            readPath(rest.substr(1), pieces);
        } else if (rest.front() == '?' || rest.front() == '#') {
            pieces.path = from.path;
            if (rest.front() == '#') pieces.query = from.query;
            readQueryAndFragment(rest, pieces);
        } else {
            // Beside the base's page: in its folder.
            pieces.path = from.path;
            if (!pieces.path.empty()) pieces.path.pop_back();
            readPath(rest, pieces);
        }
    }
    address.target = targetOf(pieces);
    return resolved;
}

std::optional<Text> soleLocation(const TextArray& values) {
    std::optional<Text> sole;
    for (const Text& value : values) {
        Text trimmed = trim(value);
        if (sole && *sole != trimmed) return std::nullopt;
        sole = std::move(trimmed);
    }
    return sole;
}

Text withoutFragment(std::string_view target) { return Text(target.substr(0, target.find('#'))); }

}  // namespace varnel::web
