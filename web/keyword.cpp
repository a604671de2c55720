#include "web/keyword.h"

#include "text/codepage.h"

namespace varnel::web {
namespace {

CodePage effectiveCodePage(CodePage codePage) {
    return codePage == CodePage::kAnsi ? CodePage::kGbk : codePage;
}

}  // namespace

Text keywordToUtf8(const Text& keyword) {
    return toNarrow(toWide(keyword, CodePage::kGbk), CodePage::kUtf8);
}

// The output is sized by the conversion itself rather than by a count made in
// another code page, so no code page can make it too short.
Bytes toWide(const Text& text, CodePage codePage) {
    const std::u16string units = toUtf16(bytesToText(text), effectiveCodePage(codePage));
    Bytes out((units.size() + 1) * 2, '\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        out[2 * i] = static_cast<char>(units[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return out;
}

Text toNarrow(const Bytes& wide, CodePage codePage) {
    std::u16string units;
    units.reserve(wide.size() / 2);
    for (std::size_t i = 0; i + 1 < wide.size(); i += 2) {
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(wide[i]) |
                                                (static_cast<unsigned char>(wide[i + 1]) << 8));
        if (unit == 0) break;
        units.push_back(unit);
    }
    return bytesToText(fromUtf16(units, effectiveCodePage(codePage)));
}

}  // namespace varnel::web
