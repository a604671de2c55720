// Building the request from caller texts: the extra header text, the address
// and the cookie text, as zero-separated fields. No line of the request may
// carry a CR or LF, and the request target no blank or control byte.
#include <algorithm>

#include "fuzz/fuzz_input.h"
#include "web/fetch_steps.h"
#include "web/url.h"

using namespace varnel;

namespace {

bool isSingleLine(std::string_view s) {
    return s.find('\r') == std::string_view::npos && s.find('\n') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto f = fuzz::fields(fuzz::asBytes(data, size), 3);
    Text extraHeaders = f[0];
    const Text& url = f[1];
    const Text& cookieText = f[2];

    const Text agent = web::agentFor(extraHeaders);
    FUZZ_CHECK(isSingleLine(web::singleLine(agent)));

    const Text before = extraHeaders;
    web::completeExtraHeaders(extraHeaders, url, cookieText);
    // Only ever appended to, never rewritten.
    FUZZ_CHECK(extraHeaders.starts_with(before));
    for (const Text& line : web::requestHeaderLines(extraHeaders))
        FUZZ_CHECK(!line.empty() && isSingleLine(line));
    // What the caller's texts add cannot start a line the caller did not write.
    const Text added = extraHeaders.substr(before.size());
    std::size_t starts = 0;
    for (std::size_t at = added.find("\r\n"); at != Text::npos; at = added.find("\r\n", at + 2))
        ++starts;
    FUZZ_CHECK(starts <= 5);

    const Text target = web::safeRequestTarget(web::urlPath(url));
    FUZZ_CHECK(std::none_of(target.begin(), target.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b <= 0x20 || b == 0x7F;
    }));
    return 0;
}
