#include "web/fetch_steps.h"

#include <algorithm>

#include "text/codepage.h"
#include "web/fetch_page.h"
#include "web/location.h"
#include "web/url.h"

namespace varnel::web {
namespace {

std::string_view withoutLineEnd(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// Whether the line starts with `name` (given in lower case), ignoring ASCII case.
bool startsWithName(std::string_view line, std::string_view name) {
    return line.size() >= name.size() && toLower(line.substr(0, name.size())) == name;
}

// libcurl's blanks: its rule skips all of them after a colon.
bool isCurlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The byte order of a UTF-16 byte order mark the body opens with (true for
// big-endian); nothing when it opens with none.
std::optional<bool> utf16Mark(std::string_view body) {
    if (body.starts_with("\xFE\xFF")) return true;
    if (body.starts_with("\xFF\xFE")) return false;
    return std::nullopt;
}

// The value of a "name=value" parameter list (";" between parameters), the
// value unquoted; "" when the name is not there.
Text parameter(std::string_view parameters, std::string_view name) {
    for (const Text& piece : split(parameters, ";")) {
        const std::size_t equals = piece.find('=');
        if (equals == Text::npos || toLower(trim(piece.substr(0, equals))) != name) continue;
        Text value = trim(piece.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return toLower(trim(value));
    }
    return {};
}

// The charset of the last Content-Type line.
Text headerCharset(const Text& headerLines) {
    Text charset;
    for (const Text& line : split(headerLines, "\r\n"))
        if (startsWithName(line, "content-type:"))
            charset = parameter(std::string_view(line).substr(13), "charset");
    return charset;
}

// The charset named by the first <meta> tag that names one: <meta charset=...>
// or <meta http-equiv="Content-Type" content="text/html; charset=...">.
Text metaCharset(std::string_view body) {
    const std::string_view window = body.substr(0, kMetaWindow);
    const Text lowered = toLower(window);
    for (std::size_t at = lowered.find("<meta"); at != Text::npos;
         at = lowered.find("<meta", at + 5)) {
        const std::size_t end = std::min(lowered.find('>', at), lowered.size());
        const std::string_view tag = std::string_view(lowered).substr(at, end - at);
        for (std::size_t name = tag.find("charset"); name != std::string_view::npos;
             name = tag.find("charset", name + 7)) {
            std::size_t i = name + 7;
            while (i < tag.size() && isBlank(tag[i])) ++i;
            if (i == tag.size() || tag[i] != '=') continue;
            ++i;
            while (i < tag.size() && (isBlank(tag[i]) || tag[i] == '"' || tag[i] == '\'')) ++i;
            // A value the window cuts off is no declaration.
            const std::size_t valueEnd = tag.find_first_of("\"' \t\r\n;/>", i);
            if (valueEnd == std::string_view::npos && end == lowered.size()) return {};
            const std::string_view value = tag.substr(i, valueEnd - i);
            if (!value.empty()) return Text(value);
        }
    }
    return {};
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

bool curlSendsAsIs(std::string_view entry) {
    const std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view value = entry.substr(colon + 1);
    return std::any_of(value.begin(), value.end(), [](char c) { return !isCurlSpace(c); });
}

TextArray headerEntries(const Text& agent, const TextArray& lines) {
    TextArray entries;
    const auto ownAgent = std::find_if(lines.begin(), lines.end(), [](const Text& line) {
        return startsWithName(line, "user-agent:");
    });
    if (ownAgent != lines.end()) {
        entries.push_back(*ownAgent);
    } else {
        entries.push_back(agent.empty() ? Text("User-Agent:") : "User-Agent: " + agent);
    }
    for (auto line = lines.begin(); line != lines.end(); ++line) {
        if (line == ownAgent) continue;
        const bool ownEntry = curlSendsAsIs(*line) && !startsWithName(*line, "host:") &&
                              !startsWithName(*line, "host;");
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

namespace {

// "HTTP/1.1 200 OK": the three digits after the first blank; 0 when there are none.
int statusOf(std::string_view block) {
    const std::size_t blank = block.find(' ');
    if (blank == Bytes::npos || block.size() < blank + 4) return 0;
    int code = 0;
    for (std::size_t i = blank + 1; i < blank + 4; ++i) {
        const char c = block[i];
        if (c < '0' || c > '9') return 0;
        code = code * 10 + (c - '0');
    }
    return code;
}

}  // namespace

void RawHeaderBlock::addLine(std::string_view line) {
    const std::string_view content = withoutLineEnd(line);
    if (content.empty()) {
        // An interim block (100 Continue, 103 Early Hints) is not the answer.
        const int status = statusOf(building_);
        if (inBlock_ && (status < 100 || status > 199)) {
            complete_ = building_;
            contentType_ = buildingType_;
        }
        inBlock_ = false;
        return;
    }
    if (!inBlock_) {
        if (!content.starts_with("HTTP/")) return;  // trailer after the body
        inBlock_ = true;
        building_.clear();
        buildingType_.clear();
        complete_.clear();
        contentType_.clear();
    }
    if (startsWithName(content, "content-type:")) {
        buildingType_ = content;
        buildingType_.append("\r\n");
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
    buildingType_.clear();
    contentType_.clear();
    inBlock_ = false;
}

int RawHeaderBlock::status() const { return statusOf(complete_); }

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

std::optional<Text> locationLine(const Text& rawHeaders) {
    std::optional<Text> location;
    for (const Text& line : split(rawHeaders, "\r\n"))
        if (startsWithName(line, "location:")) location = headerValue(line);
    return location;
}

std::optional<Text> repeatAddress(const Address& current, const Text& rawHeaders) {
    const std::optional<Text> location = locationLine(rawHeaders);
    // A blank Location names no place to go.
    if (!location || location->empty()) return std::nullopt;
    std::optional<ResolvedLocation> next = resolveLocation(current, *location);
    if (!next) return std::nullopt;
    Address& address = next->address;
    // The site has moved host: the same page there. Otherwise the page the
    // Location names; its fragment is no part of the request.
    address.target = next->hostAlone ? current.target : withoutFragment(address.target);
    // What went over TLS does not go on in the clear: no Referer naming the
    // secure page, no cookies, no request at all.
    if (current.secure && !address.secure) return std::nullopt;
    return addressText(address);
}

Text declaredCharset(std::string_view body, const Text& headerLines) {
    Text charset = headerCharset(headerLines);
    if (charset.empty()) charset = metaCharset(body);
    return charset;
}

CharsetFamily charsetFamily(std::string_view label) {
    static constexpr std::string_view kUtf8Labels[] = {
        "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"};
    // GB18030 is a superset of GBK: its bytes stay code page 936 bytes as far as they go.
    static constexpr std::string_view kGbkLabels[] = {
        "chinese",    "csgb2312", "csiso58gb231280", "gb2312", "gb_2312",
        "gb_2312-80", "gbk",      "iso-ir-58",       "x-gbk",  "gb18030"};
    const Text name = toLower(trim(label));
    for (const std::string_view known : kUtf8Labels)
        if (name == known) return CharsetFamily::kUtf8;
    for (const std::string_view known : kGbkLabels)
        if (name == known) return CharsetFamily::kGbk;
    return CharsetFamily::kOther;
}

bool bodyIsUtf8(std::string_view body, const Text& rawHeaders) {
    return bodyIsUtf8(body, rawHeaders, rawHeaders);
}

bool bodyIsUtf8(std::string_view body, const Text& rawHeaders, const Text& contentTypeLines) {
    // A byte order mark outweighs any label, as the Encoding Standard sniffs.
    if (body.starts_with(kUtf8Mark)) return true;
    if (utf16Mark(body)) return false;
    // A page that says what it is in is taken at its word: the test below
    // also fires on "utf-8" in a link or a form's accept-charset of a GBK page.
    switch (charsetFamily(declaredCharset(body, contentTypeLines))) {
        case CharsetFamily::kGbk:
            return false;
        case CharsetFamily::kUtf8:
            return true;
        case CharsetFamily::kOther:
            break;
    }
    // Only an occurrence starting inside the window counts, so look no further.
    const int at = findBytes(body.substr(0, kUtf8Window + 4), "utf-8");
    if (at >= 1 && at <= kUtf8Window) return true;
    return find(rawHeaders, "utf-8", 1, true) != -1;
}

std::optional<Text> bodyText(Bytes&& body, std::size_t firstZero, const Text& rawHeaders,
                             const Text& contentTypeLines) {
    if (const std::optional<bool> bigEndian = utf16Mark(body)) {
        // Every other byte of ASCII text is zero here: the text ends at its
        // first zero unit instead.
        const std::string_view units = std::string_view(body).substr(2);
        std::size_t end = 0;
        while (end + 1 < units.size() && (units[end] != '\0' || units[end + 1] != '\0')) end += 2;
        if (end + 1 >= units.size()) end = units.size();
        return tryUtf16ToGbk(units.substr(0, end), *bigEndian);
    }
    const bool utf8 = bodyIsUtf8(body, rawHeaders, contentTypeLines);
    if (firstZero < body.size()) body.resize(firstZero);
    if (!utf8) return std::move(body);
    std::string_view text = body;
    if (text.starts_with(kUtf8Mark)) text.remove_prefix(kUtf8Mark.size());
    return tryUtf8ToGbk(text);
}

}  // namespace varnel::web
