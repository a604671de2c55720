// A ListSink that records what a load did to it, call by call.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "catalogue/list_sink.h"
#include "text/text.h"

namespace varnel::test {

class ListRecorder : public catalogue::ListSink {
public:
    using Row = catalogue::Row;
    enum class Call { kClear, kRows, kMessage, kFailure };
    // For GoogleTest's messages.
    friend void PrintTo(Call call, std::ostream* os) {
        constexpr const char* kNames[] = {"clear", "rows", "message", "failure"};
        *os << kNames[static_cast<int>(call)];
    }

    // Rows are widened to `columns` cells, as a list view's columns are.
    explicit ListRecorder(int columns = 0) : columns_(static_cast<std::size_t>(columns)) {}

    std::vector<Row> rows;
    std::vector<std::size_t> batches;             // rows in each appendRows()
    std::vector<std::pair<Text, Text>> messages;  // (text, title)
    std::vector<catalogue::LoadFailure> failures;
    int clears = 0;
    std::vector<Call> calls;  // every call, in order
    // Runs after each batch is recorded.
    std::function<void(ListRecorder&)> afterBatch;

    // The texts of the messages shown, without their titles.
    std::vector<Text> messageTexts() const {
        std::vector<Text> texts;
        for (const auto& message : messages) texts.push_back(message.first);
        return texts;
    }

    void clearRows() override {
        calls.push_back(Call::kClear);
        rows.clear();
        ++clears;
    }
    void appendRows(std::vector<Row> batch) override {
        calls.push_back(Call::kRows);
        batches.push_back(batch.size());
        for (Row& row : batch) {
            if (row.size() < columns_) row.resize(columns_);
            rows.push_back(std::move(row));
        }
        if (afterBatch) afterBatch(*this);
    }
    void showMessage(const Text& text, const Text& title) override {
        calls.push_back(Call::kMessage);
        messages.emplace_back(text, title);
    }
    void showFailure(const catalogue::LoadFailure& failure) override {
        calls.push_back(Call::kFailure);
        failures.push_back(failure);
    }

private:
    std::size_t columns_;
};

}  // namespace varnel::test
