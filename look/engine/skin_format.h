// The skin file format shared by the engine, the build-time packer and the
// tests. A packed skin is:
//
//   ".SHE"  0x00 0x03  check (u32, little-endian)  5 LZMA property bytes  LZMA1 data
//
// `check` is the CRC-32 of the unpacked description, a short text of
// `key=value` lines. Raw LZMA carries no checksum of its own, so this is what
// tells a damaged skin from a good one, and it differs from skin to skin.
// Nothing here knows Qt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::skin {

inline constexpr std::array<unsigned char, 4> kMagic = {'.', 'S', 'H', 'E'};
inline constexpr std::array<unsigned char, 2> kVersion = {0x00, 0x03};
// lc=3 lp=0 pb=2, 8 MiB dictionary.
inline constexpr std::array<unsigned char, 5> kLzmaProperties = {0x5D, 0x00, 0x00, 0x80, 0x00};
inline constexpr std::size_t kHeaderSize = 4 + 2 + 4 + 5;
// A description is a few hundred bytes; anything that unpacks to more is not a
// skin, and the bound keeps a hostile skin from making the engine allocate.
inline constexpr std::uint32_t kMaxUnpackedSize = 64 * 1024;
inline constexpr std::size_t kMaxPackedSize = std::size_t{1024} * 1024;

// Packs a description. Empty on an LZMA failure or a description over the bound.
std::optional<std::string> pack(std::string_view description);

// Checks the header and unpacks. Empty for a null pointer, a size that is out of
// range, a wrong header, LZMA data that is damaged, truncated, followed by junk
// or unpacks past the bound, or a description whose CRC-32 differs.
std::optional<std::string> unpack(const unsigned char* data, long long size);

// The 32-bit number stored after the version bytes, if the header is long enough.
std::optional<std::uint32_t> storedCheck(std::string_view packed);
std::uint32_t checkOf(std::string_view description);

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct Skin {
    std::string name;  // UTF-8
    std::string font;
    int fontSize = 9;  // points
    int radius = 3;    // pixels
    Rgb windowTop, windowBottom, text, disabledText;
    Rgb base, alternateBase, baseText;
    Rgb accent, accentText;
    Rgb buttonTop, buttonBottom, buttonText, buttonBorder;
    Rgb headerTop, headerBottom, headerText;
    Rgb border, menu, menuText;
};

struct ParseResult {
    std::optional<Skin> skin;
    std::string error;  // with the line number, when there is no skin
};

// Reads a description: one `key = value` per line, blank lines and lines
// starting with '#' ignored. Every key must appear once; unknown keys, bad
// colours (#rrggbb), numbers out of range and names or fonts with characters
// that could break out of a style sheet are errors.
ParseResult parse(std::string_view text);

// The unpacked form that the packer stores: every key in a fixed order as
// `key=value`, one per line.
std::string canonical(const Skin& skin);

std::string toHex(Rgb c);

}  // namespace varnel::skin
