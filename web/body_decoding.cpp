#include "web/body_decoding.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace varnel::web {
namespace {

// The value of a hex digit; -1 for another byte.
int hexValue(char c) {
    int value = -1;
    std::from_chars(&c, &c + 1, value, 16);
    return value;
}

// libcurl takes at most this many digits for a chunk's size, and no size past 63 bits.
constexpr int kMaxSizeDigits = 16;
constexpr auto kMaxSize = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

}  // namespace

void ChunkedBody::read(std::string_view raw, std::vector<std::string_view>& data) {
    std::size_t at = 0;
    // Takes the byte under `at` as one of the trailer section.
    const auto trailerByte = [this, &at] {
        ++at;
        ++trailerBytes_;
    };
    while (at < raw.size()) {
        const char c = raw[at];
        switch (state_) {
            case State::kSize: {
                const int digit = hexValue(c);
                if (digit >= 0) {
                    if (digits_ == kMaxSizeDigits ||
                        size_ > (kMaxSize - static_cast<std::uint64_t>(digit)) / 16) {
                        state_ = State::kBroken;
                        break;
                    }
                    size_ = size_ * 16 + static_cast<std::uint64_t>(digit);
                    ++digits_;
                    ++at;
                } else {
                    // Anything after the digits, up to the LF, is an extension.
                    state_ = digits_ == 0 ? State::kBroken : State::kSizeLineEnd;
                }
                break;
            }
            case State::kSizeLineEnd:
                if (c == '\n') state_ = size_ == 0 ? State::kTrailer : State::kData;
                ++at;
                break;
            case State::kData: {
                const std::size_t piece =
                    static_cast<std::size_t>(std::min<std::uint64_t>(size_, raw.size() - at));
                data.push_back(raw.substr(at, piece));
                size_ -= piece;
                at += piece;
                if (size_ == 0) state_ = State::kDataEnd;
                break;
            }
            case State::kDataEnd:
                if (c == '\n') {
                    state_ = State::kSize;
                    digits_ = 0;
                } else if (c != '\r') {
                    state_ = State::kBroken;
                    break;
                }
                ++at;
                break;
            case State::kTrailer:
                if (c != '\r' && c != '\n') {
                    trailerLine_ = true;
                    trailerByte();
                } else if (trailerLine_) {
                    trailerLine_ = false;
                    state_ = State::kTrailerLf;
                    if (c == '\r') trailerByte();
                } else {
                    state_ = State::kTrailerStart;  // the blank line that ends the section
                }
                break;
            case State::kTrailerLf:
                if (c != '\n') {
                    state_ = State::kBroken;
                    break;
                }
                state_ = State::kTrailerStart;
                trailerByte();
                break;
            case State::kTrailerStart:
                if (c != '\r' && c != '\n') {
                    state_ = State::kTrailer;
                    break;
                }
                if (c == '\r') trailerByte();
                state_ = State::kLastLf;
                break;
            case State::kLastLf:
                if (c != '\n') {
                    state_ = State::kBroken;
                    break;
                }
                state_ = State::kDone;
                trailerByte();
                break;
            case State::kDone:
            case State::kBroken:
                return;
        }
    }
}

ChunkedBody::Phase ChunkedBody::phase() const {
    switch (state_) {
        case State::kSize:
        case State::kSizeLineEnd:
        case State::kData:
        case State::kDataEnd:
            return Phase::kChunks;
        case State::kTrailer:
        case State::kTrailerLf:
        case State::kTrailerStart:
        case State::kLastLf:
            return Phase::kTrailers;
        case State::kDone:
            return Phase::kDone;
        case State::kBroken:
            break;
    }
    return Phase::kBroken;
}

// One coding undone by one zlib stream, which it owns.
class ContentDecoder::Stage {
public:
    enum class Result { kMore, kEnded, kStopped, kBroken };

    explicit Stage(ContentCoding coding) : coding_(coding) {}
    ~Stage() {
        if (open_) inflateEnd(&stream_);
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // Undoes the next bytes, each piece of the result to `out`, which says
    // whether it wants more.
    template <class Out>
    Result feed(std::string_view bytes, const Out& out) {
        if (ended_) return Result::kEnded;
        if (bytes.empty()) return Result::kMore;
        started_ = true;
        if (open_) return run(bytes, out);
        // Deflate is zlib's wrapping, but some sites send the bare stream:
        // its first two bytes tell which.
        opening_.append(bytes);
        if (coding_ == ContentCoding::kDeflate && opening_.size() < 2) return Result::kMore;
        const int windowBits = coding_ == ContentCoding::kGzip
                                   ? MAX_WBITS + 32  // gzip, or zlib's wrapping
                                   : (opensZlib(opening_) ? MAX_WBITS : -MAX_WBITS);
        if (inflateInit2(&stream_, windowBits) != Z_OK) return Result::kBroken;
        open_ = true;
        const std::string opening = std::move(opening_);
        opening_.clear();
        return run(opening, out);
    }

    bool started() const { return started_; }
    bool ended() const { return ended_; }

private:
    static bool opensZlib(std::string_view first) {
        const auto method = static_cast<unsigned char>(first[0]);
        const auto flags = static_cast<unsigned char>(first[1]);
        return (method & 0x0F) == 8 && (method >> 4) <= 7 && (method * 256 + flags) % 31 == 0;
    }

    template <class Out>
    Result run(std::string_view bytes, const Out& out) {
        // zlib reads its input through a non-const pointer but never writes it.
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream_.avail_in = static_cast<uInt>(bytes.size());
        std::array<char, 16384> buffer;
        while (true) {
            stream_.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream_.avail_out = static_cast<uInt>(buffer.size());
            const int status = inflate(&stream_, Z_NO_FLUSH);
            const std::size_t made = buffer.size() - stream_.avail_out;
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                return Result::kBroken;
            if (status == Z_STREAM_END) ended_ = true;
            if (made > 0 && !out(std::string_view(buffer.data(), made))) return Result::kStopped;
            if (ended_) return Result::kEnded;  // what follows the stream is no part of it
            // All read and all handed out: the stream wants its next bytes.
            if (status == Z_BUF_ERROR || (stream_.avail_in == 0 && stream_.avail_out > 0))
                return Result::kMore;
        }
    }

    ContentCoding coding_;
    z_stream stream_{};
    std::string opening_;  // the first bytes, until they tell the wrapping
    bool open_ = false;
    bool started_ = false;
    bool ended_ = false;
};

ContentDecoder::ContentDecoder(const std::vector<ContentCoding>& codings) {
    // The last coding the site applied is undone first.
    for (const ContentCoding coding : codings)
        stages_.insert(stages_.begin(), std::make_unique<Stage>(coding));
}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::feed(std::string_view bytes, const Sink& sink) {
    if (broken_) return false;
    if (stages_.empty()) {
        sink(bytes);
        return true;
    }
    if (stages_.back()->ended()) return true;
    pass(0, bytes, sink);
    return !broken_;
}

bool ContentDecoder::pass(std::size_t stage, std::string_view bytes, const Sink& sink) {
    if (stage == stages_.size()) return sink(bytes);
    const Stage::Result result = stages_[stage]->feed(
        bytes, [&](std::string_view out) { return pass(stage + 1, out, sink); });
    if (result == Stage::Result::kBroken) broken_ = true;
    return result == Stage::Result::kMore;
}

bool ContentDecoder::ended() const {
    // The innermost stream that received anything tells: once it ended, those
    // inside it are whole (or empty), and those outside it are not needed.
    const auto innermost = std::find_if(stages_.rbegin(), stages_.rend(),
                                        [](const auto& stage) { return stage->started(); });
    return innermost == stages_.rend() || (*innermost)->ended();
}

}  // namespace varnel::web
