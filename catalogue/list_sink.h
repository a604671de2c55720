// What a loader needs of the list view it fills. The windows implement it on
// Qt; tests implement it with a recorder.
#pragma once

#include "text/text.h"

namespace varnel::catalogue {

class ListSink {
public:
    virtual ~ListSink() = default;

    // True once the list (or its window) has been destroyed: a load that finds
    // this after letting events run ends quietly.
    virtual bool isGone() const = 0;
    virtual void clearRows() = 0;
    // Appends an empty row; returns its 0-based index.
    virtual int appendRow() = 0;
    virtual void setCell(int row, int column, const Text& text) = 0;
    // Lets pending window events run (clicks, keys, timers, painting).
    virtual void processEvents() = 0;
    // Modal, OK only, no icon; returns when closed.
    virtual void showMessage(const Text& text, const Text& title) = 0;
};

}  // namespace varnel::catalogue
