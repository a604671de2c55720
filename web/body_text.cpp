#include "web/body_text.h"

#include <algorithm>

#include "text/codepage.h"

namespace varnel::web {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The byte order of a UTF-16 byte order mark the body opens with (true for
// big-endian); nothing when it opens with none.
std::optional<bool> utf16Mark(std::string_view body) {
    if (body.starts_with("\xFE\xFF")) return true;
    if (body.starts_with("\xFF\xFE")) return false;
    return std::nullopt;
}

// The value of a "name=value" parameter list (";" between parameters), the
// value unquoted; "" when the name is not there.
Text parameter(std::string_view parameters, std::string_view name) {
    for (const Text& piece : split(parameters, ";")) {
        const std::size_t equals = piece.find('=');
        if (equals == Text::npos || toLower(trim(piece.substr(0, equals))) != name) continue;
        Text value = trim(piece.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return toLower(trim(value));
    }
    return {};
}

// The charset of the last Content-Type line.
Text headerCharset(const Text& headerLines) {
    Text charset;
    for (const Text& line : split(headerLines, "\r\n"))
        if (startsWithIgnoringCase(line, "content-type:"))
            charset = parameter(std::string_view(line).substr(13), "charset");
    return charset;
}

// The charset named by the first <meta> tag that names one: <meta charset=...>
// or <meta http-equiv="Content-Type" content="text/html; charset=...">.
Text metaCharset(std::string_view body) {
    const std::string_view window = body.substr(0, kMetaWindow);
    const Text lowered = toLower(window);
    for (std::size_t at = lowered.find("<meta"); at != Text::npos;
         at = lowered.find("<meta", at + 5)) {
        const std::size_t end = std::min(lowered.find('>', at), lowered.size());
        const std::string_view tag = std::string_view(lowered).substr(at, end - at);
        for (std::size_t name = tag.find("charset"); name != std::string_view::npos;
             name = tag.find("charset", name + 7)) {
            std::size_t i = name + 7;
            while (i < tag.size() && isBlank(tag[i])) ++i;
            if (i == tag.size() || tag[i] != '=') continue;
            ++i;
            while (i < tag.size() && (isBlank(tag[i]) || tag[i] == '"' || tag[i] == '\'')) ++i;
            // A value the window cuts off is no declaration.
            const std::size_t valueEnd = tag.find_first_of("\"' \t\r\n;/>", i);
            if (valueEnd == std::string_view::npos && end == lowered.size()) return {};
            const std::string_view value = tag.substr(i, valueEnd - i);
            if (!value.empty()) return Text(value);
        }
    }
    return {};
}

}  // namespace

Text declaredCharset(std::string_view body, const Text& headerLines) {
    Text charset = headerCharset(headerLines);
    if (!charset.empty()) return charset;
    charset = metaCharset(body);
    // A page that could read its own <meta> is no UTF-16, as HTML's prescan says.
    const CharsetFamily family = charsetFamily(charset);
    if (family == CharsetFamily::kUtf16Le || family == CharsetFamily::kUtf16Be) return "utf-8";
    return charset;
}

CharsetFamily charsetFamily(std::string_view label) {
    static constexpr std::string_view kUtf8Labels[] = {
        "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"};
    // GB18030 is a superset of GBK: its bytes stay code page 936 bytes as far as they go.
    static constexpr std::string_view kGbkLabels[] = {
        "chinese",    "csgb2312", "csiso58gb231280", "gb2312", "gb_2312",
        "gb_2312-80", "gbk",      "iso-ir-58",       "x-gbk",  "gb18030"};
    static constexpr std::string_view kUtf16LeLabels[] = {
        "csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"};
    static constexpr std::string_view kUtf16BeLabels[] = {"unicodefffe", "utf-16be"};
    const Text name = toLower(trim(label));
    for (const std::string_view known : kUtf8Labels)
        if (name == known) return CharsetFamily::kUtf8;
    for (const std::string_view known : kGbkLabels)
        if (name == known) return CharsetFamily::kGbk;
    for (const std::string_view known : kUtf16LeLabels)
        if (name == known) return CharsetFamily::kUtf16Le;
    for (const std::string_view known : kUtf16BeLabels)
        if (name == known) return CharsetFamily::kUtf16Be;
    return CharsetFamily::kOther;
}

bool bodyIsUtf8(std::string_view body, const Text& rawHeaders, const Text& contentTypeLines) {
    // A byte order mark outweighs any label, as the Encoding Standard sniffs.
    if (body.starts_with(kUtf8Mark)) return true;
    if (utf16Mark(body)) return false;
    // A page that says what it is in is taken at its word: the test below
    // also fires on "utf-8" in a link or a form's accept-charset of a GBK page.
    switch (charsetFamily(declaredCharset(body, contentTypeLines))) {
        case CharsetFamily::kGbk:
        case CharsetFamily::kUtf16Le:
        case CharsetFamily::kUtf16Be:
            return false;
        case CharsetFamily::kUtf8:
            return true;
        case CharsetFamily::kOther:
            break;
    }
    // Only an occurrence starting inside the window counts, so look no further.
    const int at = findBytes(body.substr(0, kUtf8Window + 4), "utf-8");
    if (at >= 1 && at <= kUtf8Window) return true;
    return find(rawHeaders, "utf-8", 1, true) != -1;
}

std::optional<Text> bodyText(Bytes&& body, std::size_t firstZero, const Text& rawHeaders,
                             const Text& contentTypeLines) {
    std::optional<bool> bigEndian = utf16Mark(body);
    std::string_view units = body;
    if (bigEndian) {
        units.remove_prefix(2);
    } else {
        // Without a mark, a UTF-16 label says the byte order.
        const CharsetFamily family = charsetFamily(declaredCharset(body, contentTypeLines));
        if (family == CharsetFamily::kUtf16Le || family == CharsetFamily::kUtf16Be)
            bigEndian = family == CharsetFamily::kUtf16Be;
    }
    if (bigEndian) {
        // Every other byte of ASCII text is zero here: the text ends at its
        // first zero unit instead.
        std::size_t end = 0;
        while (end + 1 < units.size() && (units[end] != '\0' || units[end + 1] != '\0')) end += 2;
        if (end + 1 >= units.size()) end = units.size();
        return tryUtf16ToGbk(units.substr(0, end), *bigEndian);
    }
    const bool utf8 = bodyIsUtf8(body, rawHeaders, contentTypeLines);
    if (firstZero < body.size()) body.resize(firstZero);
    if (!utf8) return std::move(body);
    std::string_view text = body;
    if (text.starts_with(kUtf8Mark)) text.remove_prefix(kUtf8Mark.size());
    return tryUtf8ToGbk(text);
}

}  // namespace varnel::web
