// varnel-skinpack: turns the skin descriptions into packed skins at build time.
//
//   varnel-skinpack OUTDIR SKIN...
//
// Writes OUTDIR/skinNN.she for the N-th description given (numbered from 1).
// Fails, and writes nothing, when a description does not read, or when two
// skins would carry the same number in their headers.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "look/engine/skin_format.h"

namespace fs = std::filesystem;

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: varnel-skinpack OUTDIR SKIN...\n");
        return 2;
    }
    const fs::path outDir = argv[1];
    std::vector<std::string> packed;
    std::map<std::uint32_t, std::string> numbers;

    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read\n", argv[i]);
            return 1;
        }
        const std::string source{std::istreambuf_iterator<char>(in), {}};
        const varnel::skin::ParseResult parsed = varnel::skin::parse(source);
        if (!parsed.skin) {
            std::fprintf(stderr, "%s: %s\n", argv[i], parsed.error.c_str());
            return 1;
        }
        const std::optional<std::string> skin =
            varnel::skin::pack(varnel::skin::canonical(*parsed.skin));
        if (!skin) {
            std::fprintf(stderr, "%s: cannot pack\n", argv[i]);
            return 1;
        }
        const std::uint32_t number = *varnel::skin::storedCheck(*skin);
        if (const auto [it, added] = numbers.emplace(number, argv[i]); !added) {
            std::fprintf(stderr,
                         "%s: has the check %08x of %s; the header number must differ from "
                         "skin to skin\n",
                         argv[i], number, it->second.c_str());
            return 1;
        }
        packed.push_back(*skin);
    }

    std::error_code ec;
    fs::create_directories(outDir, ec);
    for (std::size_t i = 0; i < packed.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "skin%02zu.she", i + 1);
        std::ofstream out(outDir / name, std::ios::binary | std::ios::trunc);
        out.write(packed[i].data(), static_cast<std::streamsize>(packed[i].size()));
        if (!out.flush()) {
            std::fprintf(stderr, "%s: cannot write\n", (outDir / name).c_str());
            return 1;
        }
    }
    return 0;
}
