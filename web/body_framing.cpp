#include "web/body_framing.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "text/text.h"

namespace varnel::web {
namespace {

// The value of a line named `name` (given with its colon, which must follow
// the name at once, as libcurl reads it); nothing for another line.
std::optional<std::string_view> valueOf(std::string_view line, std::string_view name) {
    if (!startsWithIgnoringCase(line, name)) return std::nullopt;
    return line.substr(name.size());
}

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

// The codings libcurl is trusted to undo. It would undo br and zstd too where
// it was built with them, but no more than gzip and deflate may be counted on.
bool isReadCoding(std::string_view coding) {
    return coding == "gzip" || coding == "x-gzip" || coding == "deflate" || coding == "identity";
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
    if (const auto value = valueOf(content, "content-length:")) {
        contentLengths_.emplace_back(*value);
    } else if (const auto codings = valueOf(content, "transfer-encoding:")) {
        transferCodings_.emplace_back(*codings);
    } else if (const auto coded = valueOf(content, "content-encoding:")) {
        contentCodings_.emplace_back(*coded);
    }
    return false;
}

void BodyFraming::clear() {
    contentLengths_.clear();
    transferCodings_.clear();
    contentCodings_.clear();
    inBlock_ = false;
    interim_ = false;
}

BodyVerdict BodyFraming::verdict(bool bodyIsRead) const {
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
    // Chunked only ends a list of transfer codings; one that follows it was
    // applied after it, and the body cannot be read as chunks.
    const std::vector<Text> transfer = codingsOf(transferCodings_);
    for (std::size_t i = 0; i < transfer.size(); ++i) {
        const bool last = i + 1 == transfer.size();
        if (transfer[i] == "chunked" ? !last : !isReadCoding(transfer[i]))
            return BodyVerdict::kBadCoding;
    }
    for (const Text& coding : codingsOf(contentCodings_))
        if (!isReadCoding(coding)) return BodyVerdict::kBadCoding;
    return BodyVerdict::kReadable;
}

}  // namespace varnel::web
