/*
 * Looks up header lines by name with no regard to case: a line's name is the text before its first
 * colon, lowercased, and is compared with the lowercased wanted name; a line with no colon matches
 * no name.
 */
#include "tests/support/recorded_request.h"

#include <algorithm>
#include <cctype>

namespace varnel::test {
namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    // The unsigned char cast keeps bytes above 127 from reaching std::tolower as negative values,
    // which it does not accept.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Only spaces and tabs count as padding.
std::string trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
}

// Header name of a line ("" when it has no colon).
std::string nameOf(std::string_view line) {
    const std::size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string() : lowered(line.substr(0, colon));
}

}  // namespace

// The first matching line wins, and its value is everything after its first colon: "Host: a:8080"
// gives "a:8080".
std::string RecordedRequest::header(std::string_view name) const {
    const std::string wanted = lowered(name);
    for (const std::string& line : headerLines)
        if (nameOf(line) == wanted)
            return trimmed(std::string_view(line).substr(line.find(':') + 1));
    return {};
}

int RecordedRequest::headerCount(std::string_view name) const {
    const std::string wanted = lowered(name);
    return static_cast<int>(
        std::count_if(headerLines.begin(), headerLines.end(),
                      [&](const std::string& l) { return nameOf(l) == wanted; }));
}

// No CRLF after the last line; no lines give "".
std::string RecordedRequest::headerText() const {
    std::string out;
    for (const std::string& line : headerLines) {
        if (!out.empty()) out += "\r\n";
        out += line;
    }
    return out;
}

}  // namespace varnel::test
