/*
 * Turns skin descriptions, which are lines of "key = value", into a Skin and back, and packs or
 * unpacks them as a fixed header followed by a raw LZMA1 stream. The header holds the magic in
 * bytes 0-3, the version in bytes 4-5, a little-endian CRC32 of the unpacked text in bytes 6-9 and
 * the LZMA properties from byte 10. pack writes that header, and unpack checks it, decodes and
 * then compares the CRC. parse fills Skin members through the kFields table, which also fixes the
 * line order canonical writes.
 */
#include "look/engine/skin_format.h"

#include <lzma.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <variant>
#include <vector>

namespace varnel::skin {
namespace {

// 8 << 20 is 8 MiB, the dictionary pack encodes with, so it is what the stored properties
// describe.
constexpr std::uint32_t kDictionarySize = 8u << 20;

// Preset 9 is taken, then the dictionary size and lc/lp/pb 3/0/2 are pinned, because pack refuses
// to write unless the encoded properties equal kLzmaProperties.
lzma_options_lzma lzmaOptions(std::uint32_t dictionarySize) {
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 9);
    options.dict_size = dictionarySize;
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    return options;
}

using Member = std::variant<std::string Skin::*, int Skin::*, Rgb Skin::*>;

// min and max bound int members only, inclusive; string and colour entries leave them at 0 and
// never read them.
struct Field {
    const char* key;
    Member member;
    int min = 0, max = 0;
};

// The order here is the order of the unpacked form.
const Field kFields[] = {
    {"name", &Skin::name},
    {"font", &Skin::font},
    {"font-size", &Skin::fontSize, 6, 24},
    {"radius", &Skin::radius, 0, 12},
    {"window-top", &Skin::windowTop},
    {"window-bottom", &Skin::windowBottom},
    {"text", &Skin::text},
    {"disabled-text", &Skin::disabledText},
    {"base", &Skin::base},
    {"alternate-base", &Skin::alternateBase},
    {"base-text", &Skin::baseText},
    {"accent", &Skin::accent},
    {"accent-text", &Skin::accentText},
    {"button-top", &Skin::buttonTop},
    {"button-bottom", &Skin::buttonBottom},
    {"button-text", &Skin::buttonText},
    {"button-border", &Skin::buttonBorder},
    {"header-top", &Skin::headerTop},
    {"header-bottom", &Skin::headerBottom},
    {"header-text", &Skin::headerText},
    {"border", &Skin::border},
    {"menu", &Skin::menu},
    {"menu-text", &Skin::menuText},
};
constexpr std::size_t kFieldCount = std::size(kFields);

std::string_view trim(std::string_view s) {
    // Carriage returns count as blanks so lines ending in CRLF parse like LF ones; newlines never
    // reach here because parse splits on them.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Returns -1 for anything but a hex digit in either case, which parseColour treats as a refusal.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<Rgb> parseColour(std::string_view v) {
    // Only "#rrggbb" is accepted: "#1A2b3c" gives r 26, g 43, b 60, while "#123" or "1a2b3c4"
    // fail.
    if (v.size() != 7 || v[0] != '#') return std::nullopt;
    int d[6];
    for (int i = 0; i < 6; ++i) {
        d[i] = hexDigit(v[1 + i]);
        if (d[i] < 0) return std::nullopt;
    }
    return Rgb{static_cast<std::uint8_t>(d[0] * 16 + d[1]),
               static_cast<std::uint8_t>(d[2] * 16 + d[3]),
               static_cast<std::uint8_t>(d[4] * 16 + d[5])};
}

// Names and fonts end up inside a style sheet, so quotes, braces, semicolons,
// backslashes and control characters are refused. UTF-8 bytes pass.
bool safeText(std::string_view v) {
    // A value must be 1 to 64 bytes long.
    if (v.empty() || v.size() > 64) return false;
    for (unsigned char c : v) {
        if (c < 0x20 || c == 0x7F || std::strchr("\"'{};\\<>", c) != nullptr) return false;
    }
    return true;
}

}  // namespace

std::string toHex(Rgb c) {
    // Digits are always lowercase, so {26, 43, 60} becomes "#1a2b3c", and parseColour reads it
    // back to the same colour.
    static const char* digits = "0123456789abcdef";
    std::string s = "#";
    for (std::uint8_t v : {c.r, c.g, c.b}) {
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

std::optional<std::string> pack(std::string_view description) {
    // Empty text and text over kMaxUnpackedSize are refused, the same bounds unpack enforces on
    // its output.
    if (description.empty() || description.size() > kMaxUnpackedSize) return std::nullopt;
    lzma_options_lzma options = lzmaOptions(kDictionarySize);
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    std::array<std::uint8_t, 5> props{};
    // If the properties the options encode to differ from kLzmaProperties, the header would
    // describe another stream, so nothing is produced.
    if (lzma_properties_encode(&filters[0], props.data()) != LZMA_OK ||
        !std::equal(props.begin(), props.end(), kLzmaProperties.begin())) {
        return std::nullopt;
    }

    // The headroom of header plus one and a half times the input plus 256 bytes is a guess; if the
    // stream does not fit, the encoder fails and pack returns none.
    std::string out(kHeaderSize + description.size() + description.size() / 2 + 256, '\0');
    // The stream is written after the header room, and the header bytes are filled in once the
    // encoder has finished.
    std::size_t outPos = kHeaderSize;
    const lzma_ret ret = lzma_raw_buffer_encode(
        filters, nullptr, reinterpret_cast<const std::uint8_t*>(description.data()),
        description.size(), reinterpret_cast<std::uint8_t*>(out.data()), &outPos, out.size());
    if (ret != LZMA_OK) return std::nullopt;
    out.resize(outPos);

    const std::uint32_t check = checkOf(description);
    std::memcpy(out.data(), kMagic.data(), kMagic.size());
    std::memcpy(out.data() + 4, kVersion.data(), kVersion.size());
    // The CRC goes low byte first, so 0x11223344 is stored as 44 33 22 11, the order storedCheck
    // reassembles.
    for (int i = 0; i < 4; ++i) out[6 + i] = static_cast<char>((check >> (8 * i)) & 0xFF);
    std::memcpy(out.data() + 10, kLzmaProperties.data(), kLzmaProperties.size());
    return out;
}

std::uint32_t checkOf(std::string_view description) {
    return lzma_crc32(reinterpret_cast<const std::uint8_t*>(description.data()), description.size(),
                      0);
}

std::optional<std::uint32_t> storedCheck(std::string_view packed) {
    // Fewer than 10 bytes cannot hold the CRC field.
    if (packed.size() < 10) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(packed[6 + i]);
    return v;
}

std::optional<std::string> unpack(const unsigned char* data, long long size) {
    // The size must exceed the header, leaving at least one stream byte, and must not exceed
    // kMaxPackedSize.
    if (data == nullptr || size <= static_cast<long long>(kHeaderSize) ||
        size > static_cast<long long>(kMaxPackedSize)) {
        return std::nullopt;
    }
    const std::string_view in(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    if (std::memcmp(data, kMagic.data(), 4) != 0 ||
        std::memcmp(data + 4, kVersion.data(), 2) != 0 ||
        std::memcmp(data + 10, kLzmaProperties.data(), 5) != 0) {
        return std::nullopt;
    }

    // Back-references cannot reach beyond what has been unpacked, so a
    // dictionary as large as the bound decodes every valid skin and spares the
    // 8 MiB that the stored properties announce.
    lzma_options_lzma options = lzmaOptions(kMaxUnpackedSize);
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    // One byte of room past the bound shows data that runs longer.
    std::string out(kMaxUnpackedSize + 1, '\0');
    std::size_t inPos = kHeaderSize;
    std::size_t outPos = 0;
    const lzma_ret ret =
        lzma_raw_buffer_decode(filters, nullptr, data, &inPos, in.size(),
                               reinterpret_cast<std::uint8_t*>(out.data()), &outPos, out.size());
    // Refused on a decoder error, on unconsumed trailing bytes, on empty output, or when the
    // output reaches the spare byte, which means it is longer than the bound.
    if (ret != LZMA_OK || inPos != in.size() || outPos == 0 || outPos > kMaxUnpackedSize) {
        return std::nullopt;
    }
    out.resize(outPos);
    // The unpacked text itself must hash to the CRC stored at bytes 6-9.
    if (checkOf(out) != *storedCheck(in)) return std::nullopt;
    return out;
}

ParseResult parse(std::string_view text) {
    ParseResult result;
    Skin skin;
    std::array<bool, kFieldCount> seen{};
    int lineNumber = 0;
    // The error carries the current line number, counting blank and comment lines, and the
    // returned result holds no skin.
    const auto fail = [&](const std::string& why) {
        result.error = "line " + std::to_string(lineNumber) + ": " + why;
        return result;
    };

    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        // A last line without a newline is still read, and the loop ends once the text is used up.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Trimming happens first, so an indented "#" line is also a comment.
        if (line.empty() || line.front() == '#') continue;

        // The split is at the first "=", so the key never contains one.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected key = value");
        const std::string_view key = trim(line.substr(0, eq));
        const std::string_view value = trim(line.substr(eq + 1));

        std::size_t index = 0;
        while (index < kFieldCount && key != kFields[index].key) ++index;
        if (index == kFieldCount) return fail("unknown key '" + std::string(key) + "'");
        // A repeated key fails even when it repeats the same value.
        if (seen[index]) return fail("'" + std::string(key) + "' given twice");
        seen[index] = true;
        const Field& field = kFields[index];

        bool ok = false;
        if (auto* s = std::get_if<std::string Skin::*>(&field.member)) {
            ok = safeText(value);
            if (ok) skin.*(*s) = std::string(value);
        } else if (auto* n = std::get_if<int Skin::*>(&field.member)) {
            int v = 0;
            // from_chars must consume the whole value and accepts no leading "+", so "12px" and
            // "+12" fail; for font-size, "5" fails the 6-24 range.
            const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
            ok = ec == std::errc{} && ptr == value.data() + value.size() && v >= field.min &&
                 v <= field.max;
            if (ok) skin.*(*n) = v;
        } else if (auto* c = std::get_if<Rgb Skin::*>(&field.member)) {
            const auto colour = parseColour(value);
            ok = colour.has_value();
            if (ok) skin.*(*c) = *colour;
        }
        if (!ok) return fail("bad value for '" + std::string(key) + "'");
    }

    for (std::size_t i = 0; i < kFieldCount; ++i) {
        // Every key must appear; the first missing one in table order is reported, without a line
        // number.
        if (!seen[i]) {
            result.error = std::string("missing '") + kFields[i].key + "'";
            return result;
        }
    }
    result.skin = std::move(skin);
    return result;
}

// One "key=value" line per field in table order, so parsing the result of a parsed skin gives the
// same fields, since its strings are already trimmed and checked.
std::string canonical(const Skin& skin) {
    std::string out;
    for (const Field& field : kFields) {
        out += field.key;
        out += '=';
        if (auto* s = std::get_if<std::string Skin::*>(&field.member)) {
            out += skin.*(*s);
        } else if (auto* n = std::get_if<int Skin::*>(&field.member)) {
            out += std::to_string(skin.*(*n));
        } else if (auto* c = std::get_if<Rgb Skin::*>(&field.member)) {
            out += toHex(skin.*(*c));
        }
        out += '\n';
    }
    return out;
}

}  // namespace varnel::skin
