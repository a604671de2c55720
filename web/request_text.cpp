#include "web/request_text.h"

#include <algorithm>

#include "web/fetch_page.h"
#include "web/url.h"

namespace varnel::web {
namespace {

// libcurl's blanks: its rule skips all of them after a colon.
bool isCurlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// libcurl's rule for one entry of its header list: it goes on the wire as it
// is, followed by CRLF, when it holds a colon after its first byte with
// something other than blanks after that colon. Any other entry libcurl
// rewrites or drops: "Name;" goes out as "Name:", "Name:" only leaves out
// libcurl's own line of that name, a line without a colon is dropped.
bool curlSendsAsIs(std::string_view entry) {
    const std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view value = entry.substr(colon + 1);
    return std::any_of(value.begin(), value.end(), [](char c) { return !isCurlSpace(c); });
}

// The text with every byte `encoded` picks written as "%XX" (upper case).
template <class Pick>
Text percentEncoded(std::string_view text, Pick encoded) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Text out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (encoded(byte)) {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

Text agentFor(const Text& extraHeaders) {
    if (find(extraHeaders, "User-Agent:", 1, true) == -1) return kDefaultUserAgent;
    Text agent = trim(textBetween(extraHeaders, "User-Agent:", "\r\n"));
    if (agent.empty()) agent = headerValue(extraHeaders);
    return agent;
}

void completeExtraHeaders(Text& extraHeaders, const Text& url, const Text& cookieText) {
    if (find(extraHeaders, "Referer:") == -1) {
        extraHeaders += extraHeaders.empty() ? "Referer: " : "\r\nReferer: ";
        // A line break inside the address would start a header line of its
        // own; bytes from 0x80 go in ASCII, as on the request line.
        extraHeaders += percentEncoded(
            url, [](unsigned char byte) { return byte == '\r' || byte == '\n' || byte >= 0x80; });
    }
    if (find(extraHeaders, "Accept:") == -1) extraHeaders += "\r\nAccept: */*";
    if (find(extraHeaders, "Accept-Language:") == -1) extraHeaders += "\r\nAccept-Language: zh-cn";
    if (find(extraHeaders, "Content-Type:") == -1)
        extraHeaders += "\r\nContent-Type: application/x-www-form-urlencoded";
    if (!cookieText.empty()) extraHeaders += "\r\nCookie: " + singleLine(cookieText);
}

Text singleLine(std::string_view value) {
    Text out(value);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

TextArray requestHeaderLines(const Text& extraHeaders) {
    TextArray lines;
    for (const Text& line : split(extraHeaders, "\r\n"))
        if (!line.empty()) lines.push_back(singleLine(line));
    return lines;
}

TextArray headerEntries(const Text& agent, const TextArray& lines) {
    TextArray entries;
    const auto ownAgent = std::find_if(lines.begin(), lines.end(), [](const Text& line) {
        return startsWithIgnoringCase(line, "user-agent:");
    });
    if (ownAgent != lines.end()) {
        entries.push_back(*ownAgent);
    } else {
        entries.push_back(agent.empty() ? Text("User-Agent:") : "User-Agent: " + agent);
    }
    for (auto line = lines.begin(); line != lines.end(); ++line) {
        if (line == ownAgent) continue;
        const bool ownEntry = curlSendsAsIs(*line) && !startsWithIgnoringCase(*line, "host:") &&
                              !startsWithIgnoringCase(*line, "host;");
        // An entry that libcurl would not send as it is yet takes the next line too.
        if (ownEntry && curlSendsAsIs(entries.back())) {
            entries.push_back(*line);
        } else {
            entries.back() += "\r\n";
            entries.back() += *line;
        }
    }
    return entries;
}

Text safeRequestTarget(std::string_view target) {
    return percentEncoded(target, [](unsigned char byte) { return byte <= 0x20 || byte >= 0x7F; });
}

}  // namespace varnel::web
