#include "web/response_head.h"

#include "web/fetch_page.h"
#include "web/header_line.h"
#include "web/location.h"
#include "web/url.h"

namespace varnel::web {
namespace {

constexpr auto kKept = static_cast<std::size_t>(kRawHeaderBufferSize);

// The value of the header lines named Location (any case), trimmed; nothing
// when there is none or two differ. Content-Location and the rest of the
// block do not count.
std::optional<Text> locationLine(const Text& rawHeaders) {
    TextArray values;
    for (const Text& line : split(rawHeaders, "\r\n"))
        if (startsWithIgnoringCase(line, "location:")) values.push_back(headerValue(line));
    return soleLocation(values);
}

// "HTTP/1.1 200 OK": the three digits after the first blank of the status
// line; 0 when there are none.
int statusOf(std::string_view block) {
    const std::string_view line = block.substr(0, block.find("\r\n"));
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || line.size() < blank + 4) return 0;
    int code = 0;
    for (std::size_t i = blank + 1; i < blank + 4; ++i) {
        const char c = line[i];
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
            locations_ = buildingLocations_;
            for (Text& location : locations_) location = trim(location);
        }
        inBlock_ = false;
        return;
    }
    if (!inBlock_) {
        if (!content.starts_with("HTTP/")) return;  // trailer after the body
        inBlock_ = true;
        building_.clear();
        buildingType_.clear();
        buildingLocations_.clear();
        complete_.clear();
        contentType_.clear();
        locations_.clear();
        keep(content);
        lastKept_ = false;  // a status line is not continued
        lastIsType_ = false;
        lastIsLocation_ = false;
        return;
    }
    if (isFoldedLine(content)) {
        unfold(trim(content));
        return;
    }
    // "Name : value" is read as "Name: value", as browsers read it.
    const std::optional<HeaderField> field = headerField(content);
    Text named;
    std::string_view read = content;
    if (field && field->blankBeforeColon) {
        named = Text(field->name) + ":" + Text(field->value);
        read = named;
    }
    lastIsType_ = field && hasName(*field, "content-type");
    if (lastIsType_) {
        buildingType_ = read;
        buildingType_.append("\r\n");
    }
    lastIsLocation_ = field && hasName(*field, "location");
    if (lastIsLocation_) buildingLocations_.emplace_back(field->value);
    keep(read);
}

// Only what the raw header text can hold is kept. A longer block reads as
// blanks whatever its length, so it is cut at kRawHeaderBufferSize (its
// status line and final CRLF kept) and the lines after are dropped.
void RawHeaderBlock::keep(std::string_view content) {
    lastKept_ = false;
    if (building_.size() >= kKept) return;
    building_.append(content);
    building_.append("\r\n");
    if (building_.size() > kKept) {
        building_.resize(kKept - 2);
        building_.append("\r\n");
    }
    lastKept_ = true;
}

// A folded line goes on the line before it after one blank, as RFC 9112
// (section 5.2) asks of a user agent.
void RawHeaderBlock::unfold(std::string_view rest) {
    const auto join = [rest](Bytes& lines) {
        lines.resize(lines.size() - 2);  // the CRLF of the line it continues
        lines.append(" ");
        lines.append(rest);
        lines.append("\r\n");
    };
    if (lastIsType_) join(buildingType_);
    if (lastIsLocation_) buildingLocations_.back().append(" ").append(rest);
    if (!lastKept_ || building_.size() >= kKept) return;
    join(building_);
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
    buildingLocations_.clear();
    locations_.clear();
    inBlock_ = false;
    lastKept_ = false;
    lastIsType_ = false;
    lastIsLocation_ = false;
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

}  // namespace varnel::web
