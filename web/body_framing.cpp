#include "web/body_framing.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "text/text.h"
#include "web/header_line.h"

namespace varnel::web {
namespace {

// The elements of a comma-separated value, trimmed, empty ones included.
std::vector<Text> elementsOf(std::string_view value) {
    std::vector<Text> elements;
    while (true) {
        const std::size_t comma = value.find(',');
        elements.push_back(trim(value.substr(0, comma)));
        if (comma == std::string_view::npos) return elements;
        value.remove_prefix(comma + 1);
    }
}

// The codings the values name, lowered; an empty element names none, as the
// list syntax of HTTP says.
std::vector<Text> codingsOf(const std::vector<std::string>& values) {
    std::vector<Text> codings;
    for (const std::string& value : values)
        for (Text& element : elementsOf(value))
            if (!element.empty()) codings.push_back(toLower(element));
    return codings;
}

// A Content-Length element: decimal digits only, within 63 bits.
std::optional<std::uint64_t> lengthOf(std::string_view element) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (element.empty()) return std::nullopt;
    std::uint64_t length = 0;
    for (const char c : element) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (length > (kMax - digit) / 10) return std::nullopt;
        length = length * 10 + digit;
    }
    return length;
}

// Whether the body comes in chunks; none when its transfer codings are not
// read. A request asks for none, so the site may use chunked alone; identity
// is no coding, but only alone: beside chunked, one libcurl reads the list
// as chunks and another as bytes to the close.
std::optional<bool> chunkedBy(const std::vector<std::string>& values) {
    const std::vector<Text> codings = codingsOf(values);
    if (codings.size() == 1 && codings.front() == "chunked") return true;
    for (const Text& coding : codings)
        if (coding != "identity") return std::nullopt;
    return false;
}

// The content codings to undo, in the order they were applied; none when one
// of them is not read or there are too many.
std::optional<std::vector<ContentCoding>> contentCodingsOf(const std::vector<std::string>& values) {
    std::vector<ContentCoding> codings;
    for (const Text& coding : codingsOf(values)) {
        if (coding == "gzip" || coding == "x-gzip") {
            codings.push_back(ContentCoding::kGzip);
        } else if (coding == "deflate") {
            codings.push_back(ContentCoding::kDeflate);
        } else if (coding != "identity") {
            return std::nullopt;
        }
    }
    if (codings.size() > kMaxContentCodings) return std::nullopt;
    return codings;
}

bool frames(const HeaderField& field) {
    return hasName(field, "content-length") || hasName(field, "transfer-encoding") ||
           hasName(field, "content-encoding");
}

}  // namespace

bool BodyFraming::addLine(std::string_view line) {
    const std::string_view content = withoutLineEnd(line);
    if (content.empty()) {
        const bool ended = inBlock_ && !interim_;
        inBlock_ = false;
        return ended;
    }
    if (!inBlock_) {
        if (!content.starts_with("HTTP/")) return false;  // trailer after the body
        clear();
        inBlock_ = true;
        const std::size_t blank = content.find(' ');
        interim_ = blank != std::string_view::npos && blank + 1 < content.size() &&
                   content[blank + 1] == '1';
        return false;
    }
    if (isFoldedLine(content)) {
        // The value goes on; libcurl reads the first line alone.
        if (lastFrames_) hidden_ = true;
        return false;
    }
    const std::optional<HeaderField> field = headerField(content);
    lastFrames_ = field && frames(*field);
    if (!lastFrames_) return false;
    // libcurl knows the name only with its colon right after it.
    if (field->blankBeforeColon) hidden_ = true;
    if (hasName(*field, "content-length")) {
        contentLengths_.emplace_back(field->value);
    } else if (hasName(*field, "transfer-encoding")) {
        transferCodings_.emplace_back(field->value);
    } else {
        contentCodings_.emplace_back(field->value);
    }
    return false;
}

void BodyFraming::clear() {
    contentLengths_.clear();
    transferCodings_.clear();
    contentCodings_.clear();
    inBlock_ = false;
    interim_ = false;
    hidden_ = false;
    lastFrames_ = false;
}

BodyVerdict BodyFraming::verdict(bool bodyIsRead) const {
    if (hidden_) return BodyVerdict::kMalformed;
    if (!contentLengths_.empty()) {
        // Two ways to tell the length are one too many: the answer may be
        // smuggling another in.
        if (!transferCodings_.empty()) return BodyVerdict::kMalformed;
        // "5, 5" is a list of one length; an empty element is none.
        std::optional<std::uint64_t> length;
        for (const std::string& value : contentLengths_) {
            for (const Text& element : elementsOf(value)) {
                const std::optional<std::uint64_t> read = lengthOf(element);
                if (!read || (length && *length != *read)) return BodyVerdict::kMalformed;
                length = read;
            }
        }
    }
    if (!bodyIsRead) return BodyVerdict::kReadable;
    if (!chunkedBy(transferCodings_) || !contentCodingsOf(contentCodings_))
        return BodyVerdict::kBadCoding;
    return BodyVerdict::kReadable;
}

BodyCoding BodyFraming::coding() const {
    return {.chunked = chunkedBy(transferCodings_).value_or(false),
            .content = contentCodingsOf(contentCodings_).value_or(std::vector<ContentCoding>{})};
}

}  // namespace varnel::web
