// How the demo site reads what a visitor sends and writes text into its
// pages: form and query decoding, page numbers, percent and HTML escapes.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace varnel::demo {

// Query or form text, as the catalogue site reads it: pairs split at "&", "+" is a
// blank, %XX a byte; a later repeat of a name wins; a bare name has "".
std::map<std::string, std::string> parseForm(std::string_view text);
// Every byte outside [A-Za-z0-9-_.~] as %XX, for keywords put into links.
std::string percentEncode(std::string_view bytes);
std::string escapeHtml(std::string_view text);
// A page number as the site takes it: decimal digits with an optional
// ".html" after them; anything else, or a number too large, gives 0.
int parsePageNumber(std::string_view value);

}  // namespace varnel::demo
