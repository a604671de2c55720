// One line of a response's header block as a user agent reads it: a name, a
// colon and a value, or the continuation of the line before (an obs-fold).
// Pure, shared by the framing and the raw header block.
#pragma once

#include <optional>
#include <string_view>

namespace varnel::web {

// The line (without its line end) continues the one before: it opens with a
// blank or a tab.
bool isFoldedLine(std::string_view content);

struct HeaderField {
    std::string_view name;   // up to the first colon, without the blanks before it
    std::string_view value;  // after the colon, untrimmed
    // Blanks stood between the name and its colon ("Name : value").
    bool blankBeforeColon = false;
};

// The name and value of a header line (without its line end); none for a
// line without a colon or a folded one.
std::optional<HeaderField> headerField(std::string_view content);

// Whether the field is named `name` (ASCII case aside).
bool hasName(const HeaderField& field, std::string_view name);

}  // namespace varnel::web
