#include "web/hop_headers.h"

#include <algorithm>

#include "web/request_text.h"

namespace varnel::web {
namespace {

// Whether a line starts with `name`, ignoring ASCII case.
bool hasLineNamed(const TextArray& lines, std::string_view name) {
    return std::any_of(lines.begin(), lines.end(),
                       [name](const Text& line) { return startsWithIgnoringCase(line, name); });
}

// The name of a header line, lower case; "" for a line without a colon or semicolon.
Text lineName(std::string_view line) {
    const std::size_t end = line.find_first_of(":;");
    if (end == std::string_view::npos) return {};
    return toLower(trim(line.substr(0, end)));
}

// Header lines that are the caller's for the place it addressed: its
// secrets, and the Host line that names that place.
bool isOriginLine(std::string_view line) {
    const Text name = lineName(line);
    return name == "cookie" || name == "authorization" || name == "host";
}

bool isProxyLine(std::string_view line) { return lineName(line) == "proxy-authorization"; }

}  // namespace

TextArray hopLines(const TextArray& lines, bool elsewhere, bool proxied) {
    TextArray kept;
    for (const Text& line : lines) {
        if (elsewhere && isOriginLine(line)) continue;
        if (!proxied && isProxyLine(line)) continue;
        kept.push_back(line);
    }
    return kept;
}

ListPtr headerList(const Text& agent, const TextArray& lines) {
    ListPtr list;
    auto add = [&list](const char* line) {
        curl_slist* grown = curl_slist_append(list.get(), line);
        if (grown == nullptr) return false;
        (void)list.release();
        list.reset(grown);
        return true;
    };
    for (const Text& entry : headerEntries(agent, lines))
        if (!add(entry.c_str())) return nullptr;
    const struct {
        const char* name;
        bool wanted;
    } suppressed[] = {{"Accept:", true},
                      {"Accept-Encoding:", true},
                      {"Content-Type:", true},
                      {"Expect:", true},
                      {"Proxy-Connection:", true},
                      {"Host:", hasLineNamed(lines, "host:")},
                      {"Content-Length:", hasLineNamed(lines, "content-length:")}};
    for (const auto& entry : suppressed)
        if (entry.wanted && !add(entry.name)) return nullptr;
    return list;
}

}  // namespace varnel::web
