// What a loader needs of the list it fills. The windows implement it on Qt;
// tests implement it with a recorder.
#pragma once

#include <vector>

#include "text/text.h"

namespace varnel::catalogue {

// Why a page could not be listed, or was listed only in part.
enum class FailureKind {
    kCannotConnect,   // no connection to the site could be made
    kNoAnswer,        // connected, but no answer came in time
    kHttpError,       // the site answered with an error status
    kCutShort,        // the connection broke or fell silent mid-page: rows may be missing
    kTooLarge,        // the page ran past the size bound: rows after it are missing
    kBadRedirect,     // the site sent the request on somewhere that cannot be followed
    kBadCertificate,  // the site's security certificate is not valid
    kMalformed,       // the site's answer broke HTTP's rules: where the page ends is unknown
    kBadCoding,       // the page came compressed in a way that is not read, or broken
    kUnreadableText,  // the page's text could not be converted
};

struct LoadFailure {
    FailureKind kind = FailureKind::kCannotConnect;
    // The HTTP status of the answer; 0 when none came.
    int status = 0;
    // The page asked for: its address, or the search form's.
    Text address;
    // It came in part, but broke off before its first row: nothing could be
    // listed, so the load failed as a whole.
    bool beforeFirstRow = false;

    // The page came in part: its rows are listed, and some may be missing.
    bool partial() const {
        return (kind == FailureKind::kCutShort || kind == FailureKind::kTooLarge) &&
               !beforeFirstRow;
    }
};

// One row's cells, from column 0.
using Row = std::vector<Text>;

class ListSink {
public:
    virtual ~ListSink() = default;

    virtual void clearRows() = 0;
    // Appends rows after the last; a page's rows come in a few batches.
    virtual void appendRows(std::vector<Row> rows) = 0;
    // OK only, no icon.
    virtual void showMessage(const Text& text, const Text& title) = 0;
    // The page could not be fetched (told instead of its rows), or came only
    // in part (told after the rows it holds).
    virtual void showFailure(const LoadFailure& failure) = 0;
};

}  // namespace varnel::catalogue
