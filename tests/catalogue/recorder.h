// A ListSink that records what a loader did to it.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/list_sink.h"

namespace varnel::catalogue::testing {

class Recorder : public ListSink {
public:
    using Row = std::vector<Text>;

    std::vector<Row> rows;
    std::vector<std::pair<Text, Text>> messages;  // (text, title)
    int clears = 0;
    int events = 0;
    bool gone = false;
    int callsWhileGone = 0;  // anything but isGone() after the list went away
    // Runs inside processEvents (and inside the message box): a handler.
    std::function<void(Recorder&)> onEvents;

    bool isGone() const override { return gone; }
    void clearRows() override {
        noteCall();
        rows.clear();
        ++clears;
    }
    int appendRow() override {
        noteCall();
        rows.emplace_back();
        return static_cast<int>(rows.size()) - 1;
    }
    void setCell(int row, int column, const Text& text) override {
        noteCall();
        Row& r = rows.at(static_cast<std::size_t>(row));
        if (r.size() <= static_cast<std::size_t>(column))
            r.resize(static_cast<std::size_t>(column) + 1);
        r[static_cast<std::size_t>(column)] = text;
    }
    void processEvents() override {
        noteCall();
        ++events;
        if (onEvents) onEvents(*this);
    }
    void showMessage(const Text& text, const Text& title) override {
        noteCall();
        messages.emplace_back(text, title);
        if (onEvents) onEvents(*this);
    }

private:
    void noteCall() {
        if (gone) ++callsWhileGone;
    }
};

}  // namespace varnel::catalogue::testing
