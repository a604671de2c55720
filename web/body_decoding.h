// A body read as it comes off the wire: its chunks taken apart, and its
// content codings undone with zlib, a piece at a time. Pure, so tests and fuzz
// targets can drive it without a server.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "web/body_framing.h"

namespace varnel::web {

// Takes a chunked body apart as its bytes come, as libcurl reads it (libcurl
// decides where the body ends and refuses broken chunks; this follows it to
// hand out the data and to count the trailer section).
class ChunkedBody {
public:
    enum class Phase { kChunks, kTrailers, kDone, kBroken };

    // Reads the next bytes of the body: the chunk data among them goes to
    // `data`, in order, as views into `raw`. Bytes after the end are no body.
    void read(std::string_view raw, std::vector<std::string_view>& data);
    Phase phase() const;
    // Bytes of the trailer section so far, its last line end included.
    std::uint64_t trailerBytes() const { return trailerBytes_; }

private:
    enum class State {
        kSize,          // hex digits of a chunk's size
        kSizeLineEnd,   // up to the LF ending the size line (extensions skipped)
        kData,          // the chunk's data
        kDataEnd,       // CRs, then the LF after the data
        kTrailer,       // a trailer line, or the blank line ending the section
        kTrailerLf,     // the LF after a trailer line's CR
        kTrailerStart,  // the start of the next trailer line, or the final line end
        kLastLf,        // the final LF
        kDone,
        kBroken,
    };
    State state_ = State::kSize;
    std::uint64_t size_ = 0;  // of the chunk, and then what is left of its data
    int digits_ = 0;
    bool trailerLine_ = false;  // the trailer line under way has a byte
    std::uint64_t trailerBytes_ = 0;
};

// Undoes the content codings of a body, innermost last, as its bytes come.
class ContentDecoder {
public:
    // The undone bytes, a piece at a time; false when no more are wanted.
    using Sink = std::function<bool(std::string_view)>;

    // codings: in the order the site applied them (at most kMaxContentCodings).
    explicit ContentDecoder(const std::vector<ContentCoding>& codings);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // Undoes the next bytes, handing the result to `sink`. False when the
    // data does not decompress (or zlib has no memory for it); from then on
    // nothing more is undone. Bytes after the end of the stream are ignored.
    bool feed(std::string_view bytes, const Sink& sink);
    // Whether the body is whole: every stream came to its end, or no byte at
    // all came (an empty body is an empty page, whatever its coding).
    bool ended() const;

    class Stage;

private:
    // Feeds stage `stage` (past the last: the sink); false when it wants no more.
    bool pass(std::size_t stage, std::string_view bytes, const Sink& sink);

    // Outermost (the last coding applied) first.
    std::vector<std::unique_ptr<Stage>> stages_;
    bool broken_ = false;
};

}  // namespace varnel::web
