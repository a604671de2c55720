// What a loader needs of the list view it fills. The windows implement it on
// Qt; tests implement it with a recorder.
#pragma once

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

class ListSink {
public:
    virtual ~ListSink() = default;

    // True once the list (or its window) has been destroyed, or a newer load
    // has taken the list over: a load that finds this after letting events
    // run ends quietly.
    virtual bool isGone() const = 0;
    virtual void clearRows() = 0;
    // Appends an empty row; returns its 0-based index.
    virtual int appendRow() = 0;
    virtual void setCell(int row, int column, const Text& text) = 0;
    // Lets pending window events run (clicks, keys, timers, painting).
    virtual void processEvents() = 0;
    // Modal, OK only, no icon; returns when closed.
    virtual void showMessage(const Text& text, const Text& title) = 0;

    // Called again and again while the page request waits on the network
    // (at least every 10 ms or so). False ends the request at once; the load
    // then ends quietly.
    virtual bool waitForNetwork() { return !isGone(); }
    // The page could not be fetched (told instead of its rows), or came only
    // in part (told after the rows it holds).
    virtual void showFailure(const LoadFailure& failure) = 0;
};

}  // namespace varnel::catalogue
