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
    // or are no decimal number, a Content-Length beside a Transfer-Encoding,
    // or a framing line hidden in a fold or behind blanks before its colon.
    kMalformed,
    // A coding that is not read: a content coding other than gzip, x-gzip,
    // deflate and identity, more than kMaxContentCodings of them, or a
    // transfer coding other than chunked alone.
    kBadCoding,
};

// The content codings that are undone.
enum class ContentCoding { kGzip, kDeflate };
inline constexpr std::size_t kMaxContentCodings = 4;

// How a readable body comes.
struct BodyCoding {
    bool chunked = false;                  // in chunks; else it ends by its length or the close
    std::vector<ContentCoding> content{};  // in the order the site applied them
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
    // How the body of a block whose verdict for a read body is kReadable comes.
    BodyCoding coding() const;

private:
    std::vector<std::string> contentLengths_;   // values, one a line
    std::vector<std::string> transferCodings_;  // values, one a line
    std::vector<std::string> contentCodings_;   // values, one a line
    bool inBlock_ = false;
    bool interim_ = false;
    // A Content-Length, Transfer-Encoding or Content-Encoding line folded, or
    // with blanks before its colon: a reader that misses it frames the body
    // otherwise than one that does not.
    bool hidden_ = false;
    bool lastFrames_ = false;  // the last line was one of those three
};

}  // namespace varnel::web
