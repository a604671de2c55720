// The search keyword: code page 936 in, UTF-8 bytes out.
#pragma once

#include "text/text.h"

namespace varnel::web {

Text keywordToUtf8(const Text& keyword);
// UTF-16LE units ending with one zero unit.
Bytes toWide(const Text& text, int codePage = 65001);
Text toNarrow(const Bytes& wide, int codePage = 0);

}  // namespace varnel::web
