// The skins embedded in the program against their sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "look/engine/skin_format.h"
#include "look/skin_data.h"

namespace varnel::skin {
namespace {

// Collects each .skin file in the source directory and sorts the paths, so index i lines up with
// built-in skin i + 1; files with any other extension are skipped.
std::vector<std::filesystem::path> skinSources() {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(VARNEL_SKIN_SOURCE_DIR)) {
        if (entry.path().extension() == ".skin") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(BuiltInSkins, EachUnpacksToItsSourceBehindTheExactHeader) {
    const auto skins = look::builtInSkins();
    const auto sources = skinSources();
    const auto count = static_cast<std::size_t>(look::kBuiltInSkinCount);
    ASSERT_EQ(skins.size(), count);
    ASSERT_EQ(sources.size(), count);

    // Both are sets, so a value repeated between skins leaves fewer than count entries and fails
    // the checks after the loop.
    std::set<std::string> checks, names;
    for (std::size_t i = 0; i < skins.size(); ++i) {
        SCOPED_TRACE(sources[i].filename().string());
        // Sources are numbered by their file name: "30-celadon.skin" is skin 30.
        EXPECT_EQ(std::stoi(sources[i].filename().string()), static_cast<int>(i + 1));

        // The explicit size keeps any zero bytes in the embedded data, which the substr
        // comparisons need.
        const std::string packed(reinterpret_cast<const char*>(skins[i].data()), skins[i].size());
        ASSERT_GT(packed.size(), kHeaderSize);
        EXPECT_EQ(packed.substr(0, 6), std::string(".SHE\x00\x03", 6));
        EXPECT_EQ(packed.substr(10, 5), std::string("\x5D\x00\x00\x80\x00", 5));
        // Bytes 0 to 5 and 10 to 14 must match in every skin, while bytes 6 to 9 are collected to
        // show each skin has its own.
        checks.insert(packed.substr(6, 4));

        std::ifstream in(sources[i], std::ios::binary);
        const ParseResult source = parse(std::string{std::istreambuf_iterator<char>(in), {}});
        ASSERT_TRUE(source.skin.has_value()) << source.error;
        // The embedded bytes must unpack to the canonical text of the parsed source, not to the
        // file as written.
        EXPECT_EQ(unpack(skins[i].data(), static_cast<long long>(skins[i].size())),
                  canonical(*source.skin));
        names.insert(source.skin->name);
    }
    EXPECT_EQ(checks.size(), count) << "the header number must differ from skin to skin";
    EXPECT_EQ(names.size(), count);
}

}  // namespace
}  // namespace varnel::skin
