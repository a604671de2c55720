// Shared by the fuzz targets: cutting one input into fields, and a check that
// stops the run with a message when an invariant breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace varnel::fuzz {

inline std::string_view asBytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A Text never holds a zero byte, so a zero byte separates the fields of an
// input; a missing field is "".
inline std::vector<Text> fields(std::string_view input, std::size_t count) {
    std::vector<Text> out(count);
    std::size_t at = 0;
    for (std::size_t i = 0; i < count && at <= input.size(); ++i) {
        const std::size_t zero = i + 1 == count ? std::string_view::npos : input.find('\0', at);
        const std::size_t end = zero == std::string_view::npos ? input.size() : zero;
        out[i] = Text(input.substr(at, end - at));
        at = end + 1;
    }
    // The last field takes the rest; zero bytes in it are not Text.
    Text& last = out.back();
    std::erase(last, '\0');
    return out;
}

inline Text withoutZeros(std::string_view bytes) {
    Text out(bytes);
    std::erase(out, '\0');
    return out;
}

inline bool hasZero(std::string_view s) { return s.find('\0') != std::string_view::npos; }

inline bool isTrimmed(std::string_view s) {
    return s.empty() || (!isBlank(s.front()) && !isBlank(s.back()));
}

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "invariant broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

}  // namespace varnel::fuzz

#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::varnel::fuzz::fail(#condition, __FILE__, __LINE__))
