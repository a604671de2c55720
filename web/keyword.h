// The search keyword: code page 936 in, UTF-8 bytes out.
#pragma once

#include "text/codepage.h"
#include "text/text.h"

namespace varnel::web {

Text keywordToUtf8(const Text& keyword);
// UTF-16LE units ending with one zero unit.
Bytes toWide(const Text& text, CodePage codePage = CodePage::kUtf8);
// The multibyte text of the units up to the first zero unit.
Text toNarrow(const Bytes& wide, CodePage codePage = CodePage::kAnsi);

}  // namespace varnel::web
