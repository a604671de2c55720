// The demo catalogue's chapter names, numbered in Chinese: "第一百二十回 …"
// for a classic, "第三章 …" for the rest.
#pragma once

#include <string>

#include "tools/demo-site/demo_books.h"

namespace varnel::demo {

// "第一百二十回 <title>" or "第三章 <title>", 1 <= chapter <= novel.chapters.
std::string chapterName(const DemoNovel& novel, int chapter);
// 1 -> "一", 10 -> "十", 120 -> "一百二十", 1010 -> "一千零一十" (1..9999).
std::string chineseNumber(int n);

}  // namespace varnel::demo
