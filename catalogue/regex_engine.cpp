#include "catalogue/regex_engine.h"

#include <algorithm>
#include <cstdint>

#include "text/codepage.h"

namespace varnel::catalogue {
namespace {

// Budget for the compiled program and its DFA caches. The row patterns need
// about 1 MB on a 4 MB page; below that the DFA runs out and RE2 drops to its
// NFA, some 20 times slower. 8 MB leaves room for larger patterns.
constexpr std::int64_t kMaxMem = 8 << 20;

}  // namespace

re2::RE2::Options regexOptions(bool caseSensitive) {
    re2::RE2::Options options;
    options.set_case_sensitive(caseSensitive);
    options.set_log_errors(false);
    options.set_max_mem(kMaxMem);
    return options;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string toUtf8(std::string_view gbk) {
    return isAscii(gbk) ? std::string(gbk) : gbkToUtf8(gbk);
}

Text fromUtf8(std::string_view utf8) { return isAscii(utf8) ? Text(utf8) : utf8ToGbk(utf8); }

}  // namespace varnel::catalogue
