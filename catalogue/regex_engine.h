// What the match object and the pattern reach share about RE2: the options
// the row patterns run with, and the passage of texts between code page 936
// and the UTF-8 the engine matches. Internal to the catalogue.
#pragma once

#include <re2/re2.h>

#include <string>
#include <string_view>

#include "text/text.h"

namespace varnel::catalogue {

// Case as asked, errors kept quiet (a rejected pattern is an answer, not a
// log line), and room for the DFA of a row pattern on a large page.
re2::RE2::Options regexOptions(bool caseSensitive);

bool isAscii(std::string_view text);
// ASCII is the same in both code pages, and most markup and addresses are
// ASCII: such a text goes across as it is.
std::string toUtf8(std::string_view gbk);
Text fromUtf8(std::string_view utf8);

}  // namespace varnel::catalogue
