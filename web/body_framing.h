// Whether the body of an answer can be read right, judged from its header
// block before any of the body comes: where it ends, and in what coding.
// Pure, so tests and fuzz targets can drive it without a server.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace varnel::web {

enum class BodyVerdict {
    kReadable,
    // Where the body ends cannot be told: Content-Length values that differ
    // or are no decimal number, or a Content-Length beside a Transfer-Encoding.
    kMalformed,
    // A coding that is not read: a content or transfer coding other than
    // gzip, x-gzip, deflate and identity, or chunked anywhere but last.
    kBadCoding,
};

// The lines of one header block that frame and code its body, collected as
// the client hands the lines over (line ends included), however long the
// block runs. An interim 1xx block is no answer and trailers are no block.
class BodyFraming {
public:
    // True when `line` ends a final block: verdict() then judges it.
    bool addLine(std::string_view line);
    void clear();
    // The last final block's verdict. A body nobody reads (a redirect that is
    // followed) is not held to its codings.
    BodyVerdict verdict(bool bodyIsRead) const;

private:
    std::vector<std::string> contentLengths_;   // values, one a line
    std::vector<std::string> transferCodings_;  // values, one a line
    std::vector<std::string> contentCodings_;   // values, one a line
    bool inBlock_ = false;
    bool interim_ = false;
};

}  // namespace varnel::web
