/*
 * Handles the demo site's text formats: decoding form-encoded fields into a map, percent-encoding
 * bytes, escaping text for HTML and reading a page number from a path piece. Each function is
 * independent and works on raw bytes, so the conversion between character sets is left to the
 * callers.
 */
#include "tools/demo-site/demo_form.h"

#include <charconv>

namespace varnel::demo {
namespace {

// Returns -1 for any byte that is not a hex digit, which formDecode checks before using the value.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns '+' into a space and %XX into its byte; a '%' without two hex digits after it, as in "%4"
// at the end or "%zz", is kept as literal text.
std::string formDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// Splits on '&' and then on the first '='. Names and values are both decoded, empty pairs such as
// "a=1&&b=2" are skipped, and a name with no '=' maps to an empty value. A repeated name keeps the
// last value.
std::map<std::string, std::string> parseForm(std::string_view text) {
    std::map<std::string, std::string> fields;
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos) {
            fields[formDecode(pair)] = "";
        } else {
            fields[formDecode(pair.substr(0, eq))] = formDecode(pair.substr(eq + 1));
        }
    }
    return fields;
}

// Keeps only letters, digits and "-_.~", and writes every other byte as upper-case %XX, so a space
// becomes %20 and each byte of a multi-byte character gets its own escape.
std::string percentEncode(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '_' || b == '.' || b == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

// Escapes both quote kinds as well as &, < and >, so the result can go inside an attribute value
// as well as inside element text.
std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Returns 0 for anything that is not a plain unsigned number, so 0 doubles as "no valid page":
// "12.html" and "12" give 12, while "", "12x", "-3" and ".html" give 0.
int parsePageNumber(std::string_view value) {
    if (value.size() > 5 && value.substr(value.size() - 5) == ".html") {
        value.remove_suffix(5);
    }
    // Nine digits always fit in an int, so from_chars cannot report overflow here.
    if (value.empty() || value.size() > 9) return 0;
    int page = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), page);
    // from_chars accepts a leading minus sign, so it is refused explicitly; the end check rejects
    // trailing text such as "12x".
    if (error != std::errc{} || end != value.data() + value.size() || value.front() == '-') {
        return 0;
    }
    return page;
}

}  // namespace varnel::demo
