/*
 * Converts text between a multibyte code page and UTF-16LE bytes ending in a zero unit; the
 * keyword goes from GBK through UTF-16 to UTF-8, and kAnsi is read as GBK both ways.
 */
#include "web/keyword.h"

#include <algorithm>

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

Bytes toWide(const Text& text, CodePage codePage) {
    std::u16string units = toUtf16(bytesToText(text), effectiveCodePage(codePage));
    units.push_back(u'\0');
    return utf16LeBytes(units);
}

Text toNarrow(const Bytes& wide, CodePage codePage) {
    std::u16string units = utf16Units(wide, false);
    // With no zero unit, find returns npos, so min keeps every unit.
    units.resize(std::min(units.size(), units.find(u'\0')));
    return bytesToText(fromUtf16(units, effectiveCodePage(codePage)));
}

}  // namespace varnel::web
