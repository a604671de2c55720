/*
 * Splits a header line into name and value; a folded line or one with no colon gives no field, and
 * blanks or tabs before the colon are cut from the name but flagged in blankBeforeColon.
 */
#include "web/header_line.h"

#include "text/text.h"

namespace varnel::web {

bool isFoldedLine(std::string_view content) {
    return !content.empty() && (content.front() == ' ' || content.front() == '\t');
}

std::optional<HeaderField> headerField(std::string_view content) {
    if (isFoldedLine(content)) return std::nullopt;
    const std::size_t colon = content.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view name = content.substr(0, colon);
    const std::size_t end = name.find_last_not_of(" \t");
    const std::size_t kept = end == std::string_view::npos ? 0 : end + 1;
    HeaderField field{.name = name.substr(0, kept), .value = content.substr(colon + 1)};
    field.blankBeforeColon = kept < name.size();
    return field;
}

bool hasName(const HeaderField& field, std::string_view name) {
    // Equal length plus a case-blind prefix test makes this a whole-name match, so "Content-Type"
    // does not match "Content".
    return field.name.size() == name.size() && startsWithIgnoringCase(field.name, name);
}

}  // namespace varnel::web
