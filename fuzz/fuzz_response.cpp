// Scanning a raw response: the header lines as the client hands them over,
// the blank line, then the body (any bytes).
#include "fuzz/fuzz_input.h"
#include "web/fetch_page.h"
#include "web/fetch_steps.h"

using namespace varnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::asBytes(data, size);
    const std::size_t blank = input.find("\r\n\r\n");
    const std::string_view head =
        input.substr(0, blank == std::string_view::npos ? input.size() : blank + 2);
    const Bytes body(blank == std::string_view::npos ? std::string_view()
                                                     : input.substr(blank + 4));

    // Line by line, as the client delivers them, endings included.
    web::RawHeaderBlock collected;
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t eol = input.find('\n', at);
        const std::size_t end = eol == std::string_view::npos ? input.size() : eol + 1;
        collected.addLine(input.substr(at, end - at));
        at = end;
    }
    const Bytes& block = collected.block();
    FUZZ_CHECK(block.empty() || (block.starts_with("HTTP/") && block.ends_with("\r\n")));
    FUZZ_CHECK(collected.status() >= 0 && collected.status() <= 999);

    for (const Bytes& headers : {Bytes(head), block}) {
        const Text raw = web::rawHeadersText(headers);
        FUZZ_CHECK(!fuzz::hasZero(raw));
        FUZZ_CHECK(raw.size() < static_cast<std::size_t>(web::kRawHeaderBufferSize) ||
                   raw == Text(static_cast<std::size_t>(web::kRawHeaderBufferSize), ' '));

        Text location = "unchanged";
        Text cookies = "old";
        web::scanHeaderLines(raw, location, cookies);
        FUZZ_CHECK(!fuzz::hasZero(location) && !fuzz::hasZero(cookies));
        FUZZ_CHECK(location == "unchanged" || fuzz::isTrimmed(location));
        web::isMoved301(raw);

        const bool utf8 = web::bodyIsUtf8(body, raw);
        const Text text = web::decodeBody(body, raw);
        FUZZ_CHECK(!fuzz::hasZero(text));
        // A body that is not converted comes back as it is, up to a zero byte.
        if (!utf8) FUZZ_CHECK(text == bytesToText(body));
    }
    return 0;
}
