/*
 * Tests the skin format on its own: parse reads the key = value source into a Skin, canonical
 * writes it back as a description, and pack and unpack put that description behind a header and an
 * LZMA1 stream. The good source is packed once and reused. The bad-skin table damages that packed
 * form one byte at a time, or builds streams by hand with lzmaRaw and withHeader, and unpack must
 * refuse each one. The bad-source table edits one line of the good source, and parse must refuse
 * it with a non-empty error.
 */
#include "look/engine/skin_format.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <functional>
#include <string>

namespace varnel::skin {
namespace {

// BadSources finds its from strings in this text, so editing these lines can leave a case with
// nothing to replace.
const char* const kGoodSource = R"(# A test skin.
name = 测试 Test
font = WenQuanYi Micro Hei
font-size = 10
radius = 4
window-top = #F3F8F5
window-bottom = #dde9e3
text = #1f3530
disabled-text = #889892
base = #fdfefd
alternate-base = #f1f7f4
base-text = #1f3530
accent = #3f8c7b
accent-text = #ffffff
button-top = #ffffff
button-bottom = #d9e8e1
button-text = #1f3530
button-border = #90aea3
header-top = #fafcfb
header-bottom = #d8e6df
header-text = #1f3530
border = #9fbfb3
menu = #fdfefd
menu-text = #1f3530
)";

// Parses, canonicalises and packs once, on the first call; each call returns a copy, so changed
// can edit it freely.
std::string goodPacked() {
    static const std::string packed = *pack(canonical(*parse(kGoodSource).skin));
    return packed;
}

// Adapts a string to unpack's pointer and signed length.
std::optional<std::string> unpackString(const std::string& s) {
    return unpack(reinterpret_cast<const unsigned char*>(s.data()),
                  static_cast<long long>(s.size()));
}

TEST(SkinFormat, PackedSkinCarriesTheHeaderAndUnpacksToItsDescription) {
    const Skin skin = *parse(kGoodSource).skin;
    EXPECT_EQ(skin.name, "测试 Test");
    EXPECT_EQ(skin.windowTop, (Rgb{0xf3, 0xf8, 0xf5}));
    EXPECT_EQ(skin.fontSize, 10);

    const std::string description = canonical(skin);
    const std::string packed = goodPacked();
    const std::string header("\x2eSHE\x00\x03", 6);
    ASSERT_GT(packed.size(), kHeaderSize);
    EXPECT_EQ(packed.substr(0, 6), header);
    EXPECT_EQ(packed.substr(10, 5), std::string("\x5D\x00\x00\x80\x00", 5));
    // Reads bytes 6 to 9 low byte first, so bytes 78 56 34 12 give 0x12345678.
    const std::uint32_t check =
        static_cast<unsigned char>(packed[6]) | static_cast<unsigned char>(packed[7]) << 8 |
        static_cast<unsigned char>(packed[8]) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(packed[9])) << 24;
    // The check is taken over the canonical description, the unpacked text, not over the packed
    // stream.
    EXPECT_EQ(check, lzma_crc32(reinterpret_cast<const std::uint8_t*>(description.data()),
                                description.size(), 0));
    EXPECT_EQ(unpackString(packed), description);
    // The unpacked form reads back to the same skin.
    EXPECT_EQ(canonical(*parse(description).skin), description);
}

// A raw LZMA1 stream with the stored properties, for hand-made bad skins.
std::string lzmaRaw(const std::string& data) {
    // Preset 1 gives the base options, and the dictionary is then set to 8 << 20 bytes so the
    // stream agrees with the fixed properties bytes the header carries.
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 1);
    options.dict_size = 8u << 20;
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // Gives the output the input size plus 4096 bytes of room; pos ends at the number of bytes
    // written, and the string is cut to it.
    std::string out(data.size() + 4096, '\0');
    std::size_t pos = 0;
    EXPECT_EQ(lzma_raw_buffer_encode(
                  filters, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                  reinterpret_cast<std::uint8_t*>(out.data()), &pos, out.size()),
              LZMA_OK);
    out.resize(pos);
    return out;
}

// Builds a packed skin around any payload: the leading fixed bytes, then the check of data as four
// bytes low first, then the trailing fixed bytes. Passing data separately gives a correct check
// for a stream the real packer would not produce.
std::string withHeader(const std::string& payload, const std::string& data) {
    const std::uint32_t check = checkOf(data);
    std::string out("\x2eSHE\x00\x03", 6);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((check >> (8 * i)) & 0xFF);
    out += std::string("\x5D\x00\x00\x80\x00", 5);
    return out + payload;
}

struct BadSkin {
    const char* name;
    std::function<std::string()> make;
};

class BadSkins : public testing::TestWithParam<BadSkin> {};

TEST_P(BadSkins, AreRefused) { EXPECT_EQ(unpackString(GetParam().make()), std::nullopt); }

// A copy of the good packed skin with the byte at position at set to to.
std::string changed(std::size_t at, char to) {
    std::string s = goodPacked();
    s[at] = to;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Unpack, BadSkins,
    testing::Values(
        BadSkin{"Empty", [] { return std::string(); }},
        BadSkin{"HeaderOnly", [] { return goodPacked().substr(0, kHeaderSize); }},
        BadSkin{"WrongMagic", [] { return changed(1, 's'); }},
        BadSkin{"WrongVersion", [] { return changed(5, 0x04); }},
        BadSkin{"WrongProperties", [] { return changed(10, 0x5E); }},
        BadSkin{"WrongDictionary", [] { return changed(13, 0x40); }},
        BadSkin{"WrongCheck", [] { return changed(6, static_cast<char>(goodPacked()[6] ^ 1)); }},
        BadSkin{"Truncated", [] { return goodPacked().substr(0, goodPacked().size() - 5); }},
        BadSkin{"TruncatedToHalf", [] { return goodPacked().substr(0, goodPacked().size() / 2); }},
        BadSkin{"TrailingJunk", [] { return goodPacked() + "junk"; }},
        BadSkin{"DamagedData",
                [] {
                    // Flips bits in a middle byte of the stream; the skin must be refused
                    // whichever way the damage shows.
                    return changed(goodPacked().size() / 2,
                                   static_cast<char>(goodPacked()[goodPacked().size() / 2] ^ 0x55));
                }},
        // A few hundred bytes that unpack to far more than any skin.
        BadSkin{"UnpacksPastTheBound",
                [] {
                    // One byte over kMaxUnpackedSize with a correct check, so only the size bound
                    // can refuse it; the next test shows that exactly kMaxUnpackedSize still
                    // unpacks.
                    const std::string big(kMaxUnpackedSize + 1, 'a');
                    return withHeader(lzmaRaw(big), big);
                }}),
    [](const testing::TestParamInfo<BadSkin>& row) { return std::string(row.param.name); });

TEST(SkinFormat, NullPointerAndBadSizesAreRefused) {
    const std::string packed = goodPacked();
    const auto* data = reinterpret_cast<const unsigned char*>(packed.data());
    EXPECT_EQ(unpack(nullptr, 0), std::nullopt);
    EXPECT_EQ(unpack(nullptr, static_cast<long long>(packed.size())), std::nullopt);
    EXPECT_EQ(unpack(data, -1), std::nullopt);
    // Size 0 with a valid pointer is refused like an empty skin. The same pointer with its true
    // size is accepted, so each refusal comes from the size or the null pointer.
    EXPECT_EQ(unpack(data, 0), std::nullopt);
    EXPECT_TRUE(unpack(data, static_cast<long long>(packed.size())).has_value());
}

TEST(SkinFormat, ADescriptionAtTheBoundStillUnpacks) {
    const std::string big(kMaxUnpackedSize, 'a');
    EXPECT_EQ(unpackString(withHeader(lzmaRaw(big), big)), big);
}

struct BadSource {
    const char* name;
    const char* from;  // a line of kGoodSource
    const char* to;    // what it becomes
};

class BadSources : public testing::TestWithParam<BadSource> {};

TEST_P(BadSources, AreRefusedWithAReason) {
    std::string source = kGoodSource;
    // Replaces only the first occurrence of from, and stops the case if the good source no longer
    // holds that line.
    const std::size_t at = source.find(GetParam().from);
    ASSERT_NE(at, std::string::npos);
    source.replace(at, std::string(GetParam().from).size(), GetParam().to);
    const ParseResult result = parse(source);
    EXPECT_FALSE(result.skin.has_value());
    EXPECT_FALSE(result.error.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Parse, BadSources,
    testing::Values(
        BadSource{"UnknownKey", "radius = 4", "radius = 4\nshadow = #000000"},
        BadSource{"KeyTwice", "radius = 4", "radius = 4\nradius = 5"},
        BadSource{"MissingKey", "radius = 4\n", ""},
        BadSource{"NoEquals", "radius = 4", "radius 4"},
        BadSource{"ShortColour", "text = #1f3530", "text = #1f353"},
        BadSource{"NotHex", "text = #1f3530", "text = #1g3530"},
        BadSource{"NamedColour", "text = #1f3530", "text = red"},
        BadSource{"FontSizeTooSmall", "font-size = 10", "font-size = 5"},
        BadSource{"FontSizeNotANumber", "font-size = 10", "font-size = 10pt"},
        BadSource{"NegativeRadius", "radius = 4", "radius = -1"},
        BadSource{"EmptyName", "name = 测试 Test", "name ="},
        BadSource{"NameBreaksOutOfTheSheet", "name = 测试 Test", "name = x} QWidget { color: red"},
        BadSource{"FontWithQuote", "font = WenQuanYi Micro Hei", "font = Evil\"; background: red"},
        BadSource{"FontWithSemicolon", "font = WenQuanYi Micro Hei", "font = a; b"}),
    [](const testing::TestParamInfo<BadSource>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace varnel::skin
