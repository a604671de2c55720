// One request as a test server received it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace varnel::test {

// Both servers fill method, target, body, the request line and the header
// lines. The raw LoopbackServer keeps every byte and the header lines in the
// order they came; the PageSite leaves raw empty and has the lines as
// cpp-httplib parsed them, ordered by name.
struct RecordedRequest {
    std::string raw;                       // every byte of the request as received
    std::string requestLine;               // without its CRLF
    std::vector<std::string> headerLines;  // in order, without CRLF
    std::string body;                      // Content-Length bytes after the header block
    std::string method;                    // "GET", "POST"
    std::string target;                    // as sent: path and query, nothing decoded

    // Value of the first header line with this name (any case), trimmed; "" when absent.
    std::string header(std::string_view name) const;
    // How many header lines carry this name (any case).
    int headerCount(std::string_view name) const;
    // The header block after the request line, lines joined by CRLF, as sent.
    std::string headerText() const;
};

}  // namespace varnel::test
