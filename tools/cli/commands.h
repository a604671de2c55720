#pragma once

#include <string>
#include <string_view>

namespace varnel::cli {

// Each takes the arguments after its subcommand name; returns the exit code.
int runFetch(int argc, char* argv[]);
int runRows(int argc, char* argv[]);

// A JSON string literal for UTF-8 text (quotes included).
std::string jsonQuote(std::string_view utf8);
// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isUtf8(std::string_view bytes);

}  // namespace varnel::cli
