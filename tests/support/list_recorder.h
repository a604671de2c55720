// A ListSink that records what a loader did to it.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "catalogue/list_sink.h"
#include "text/text.h"

namespace varnel::test {

class ListRecorder : public catalogue::ListSink {
public:
    using Row = std::vector<Text>;

    // Rows start with `columns` empty cells, as a list view's columns do; a
    // cell beyond them widens its row.
    explicit ListRecorder(int columns = 0) : columns_(static_cast<std::size_t>(columns)) {}

    std::vector<Row> rows;
    std::vector<std::pair<Text, Text>> messages;  // (text, title)
    std::vector<catalogue::LoadFailure> failures;
    int clears = 0;
    int events = 0;
    int waits = 0;  // calls of waitForNetwork()
    bool gone = false;
    int callsWhileGone = 0;  // anything but isGone() after the list went away
    // Runs inside processEvents (and inside the message box): a handler.
    std::function<void(ListRecorder&)> onEvents;
    // Runs inside waitForNetwork(), before it answers !gone.
    std::function<void(ListRecorder&)> onWait;

    // The texts of the messages shown, without their titles.
    std::vector<Text> messageTexts() const {
        std::vector<Text> texts;
        for (const auto& message : messages) texts.push_back(message.first);
        return texts;
    }

    bool isGone() const override { return gone; }
    void clearRows() override {
        noteCall();
        rows.clear();
        ++clears;
    }
    int appendRow() override {
        noteCall();
        rows.emplace_back(columns_);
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

    // A question, like isGone(): asking it after the list went away is fine.
    bool waitForNetwork() override {
        ++waits;
        if (onWait) onWait(*this);
        return !gone;
    }
    void showFailure(const catalogue::LoadFailure& failure) override {
        noteCall();
        failures.push_back(failure);
    }

private:
    void noteCall() {
        if (gone) ++callsWhileGone;
    }

    std::size_t columns_;
};

}  // namespace varnel::test
