#include "web/fetch_steps.h"

#include "web/fetch_page.h"
#include "web/url.h"

namespace varnel::web {
namespace {

std::string_view withoutLineEnd(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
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
        // A line break inside the address would start a header line of its own.
        extraHeaders += replaceAll(replaceAll(url, "\r", "%0D"), "\n", "%0A");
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

Text safeRequestTarget(std::string_view target) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Text out;
    out.reserve(target.size());
    for (char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

void RawHeaderBlock::addLine(std::string_view line) {
    const std::string_view content = withoutLineEnd(line);
    if (content.empty()) {
        if (inBlock_) complete_ = building_;
        inBlock_ = false;
        return;
    }
    if (!inBlock_) {
        if (!content.starts_with("HTTP/")) return;  // trailer after the body
        inBlock_ = true;
        building_.clear();
        complete_.clear();
    }
    // Only what the 5000-byte buffer can take is kept. A longer block reads
    // as blanks whatever its length, so it is cut at the buffer's size (its
    // status line and final CRLF kept) and the lines after are dropped.
    constexpr auto kKept = static_cast<std::size_t>(kRawHeaderBufferSize);
    if (building_.size() >= kKept) return;
    building_.append(content);
    building_.append("\r\n");
    if (building_.size() > kKept) {
        building_.resize(kKept - 2);
        building_.append("\r\n");
    }
}

void RawHeaderBlock::clear() {
    building_.clear();
    complete_.clear();
    inBlock_ = false;
}

int RawHeaderBlock::status() const {
    // "HTTP/1.1 200 OK": the three digits after the first blank.
    const std::size_t blank = complete_.find(' ');
    if (blank == Bytes::npos || complete_.size() < blank + 4) return 0;
    int code = 0;
    for (std::size_t i = blank + 1; i < blank + 4; ++i) {
        const char c = complete_[i];
        if (c < '0' || c > '9') return 0;
        code = code * 10 + (c - '0');
    }
    return code;
}

Text rawHeadersText(const Bytes& block) {
    if (block.empty() || block.size() + 1 > static_cast<std::size_t>(kRawHeaderBufferSize))
        return Text(kRawHeaderBufferSize, ' ');
    return bytesToText(block);
}

void scanHeaderLines(const Text& rawHeaders, Text& location, Text& returnedCookies) {
    returnedCookies.clear();
    for (const Text& line : split(rawHeaders, "\r\n")) {
        if (find(line, "Location:") != -1) location = headerValue(line);
        if (find(line, "Set-Cookie") != -1) {
            returnedCookies += trim(textBetween(line, "Set-Cookie:", ";"));
            returnedCookies += "; ";
        }
    }
    returnedCookies = left(returnedCookies, static_cast<int>(returnedCookies.size()) - 2);
}

bool isMoved301(const Text& rawHeaders) {
    return textBetween(rawHeaders, "HTTP/1.1 ", " Moved") == "301";
}

bool bodyIsUtf8(std::string_view body, const Text& rawHeaders) {
    // Only an occurrence starting inside the window counts, so look no further.
    const int at = findBytes(body.substr(0, kUtf8Window + 4), "utf-8");
    if (at >= 1 && at <= kUtf8Window) return true;
    return find(rawHeaders, "utf-8", 1, true) != -1;
}

}  // namespace varnel::web
