// The head of the response that ends an exchange: its raw header block, and
// what the page request reads from it (Location, cookies, the repetition after
// a 301 answer). Pure, so tests and fuzz targets can drive it without a server.
#pragma once

#include <optional>
#include <string_view>

#include "text/text.h"
#include "web/address.h"

namespace varnel::web {

// Collects the header block of the response that ends an exchange from the
// lines the client hands over one by one (line endings included). An interim
// 1xx block is no answer: it never becomes the block, so an exchange that
// ends after one has none. Trailers are ignored. A folded line is joined to
// the one before it with one blank, and a line with blanks before its colon
// is kept under its trimmed name. A block longer than
// kRawHeaderBufferSize is kept only up to that size; its last Content-Type
// line is kept whole either way, so the body's charset is still read.
class RawHeaderBlock {
public:
    void addLine(std::string_view line);
    void clear();
    // Status line and header lines, each ending in CRLF; empty until a
    // final block has been received up to its blank line.
    const Bytes& block() const { return complete_; }
    // Status code of the completed block, 0 when there is none.
    int status() const;
    // The last Content-Type line of the completed block with its CRLF; "" when none.
    const Bytes& contentType() const { return contentType_; }
    // The values of the completed block's Location lines, trimmed, in order,
    // read as the block is (folds joined, "Location :" taken as Location),
    // and whatever the block's length.
    const TextArray& locations() const { return locations_; }

private:
    void keep(std::string_view content);
    void unfold(std::string_view rest);

    Bytes building_;
    Bytes complete_;
    Bytes buildingType_;
    Bytes contentType_;
    TextArray buildingLocations_;
    TextArray locations_;
    bool inBlock_ = false;
    bool lastKept_ = false;        // the last header line is in building_ whole
    bool lastIsType_ = false;      // the last header line is a Content-Type line
    bool lastIsLocation_ = false;  // the last header line is a Location line
};

// The raw header text a result holds: the block when it fits in
// kRawHeaderBufferSize bytes with a terminating zero (cut at a zero byte),
// otherwise kRawHeaderBufferSize blanks. An empty block (no answer) also
// gives the blanks.
Text rawHeadersText(const Bytes& block);

// Location and Set-Cookie scanning of the raw header text: location takes the
// value of the last line holding "Location:"; returnedCookies the name=value
// pieces joined by "; ".
void scanHeaderLines(const Text& rawHeaders, Text& location, Text& returnedCookies);

// The repetition test: the text between "HTTP/1.1 " and " Moved" is "301".
bool isMoved301(const Text& rawHeaders);

// Where the repetition after a 301 answer to `current` goes: that answer's
// Location line (two that differ lead nowhere), resolved against the current
// address as browsers resolve it (resolveLocation), without its fragment,
// except that a Location of scheme and host alone, with or without a final
// "/", keeps the current target (the site has moved host). Nothing when there
// is no usable Location, or when it would lead from https to http: then the
// 301 answer is the result.
std::optional<Text> repeatAddress(const Address& current, const Text& rawHeaders);

}  // namespace varnel::web
