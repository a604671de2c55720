// Shared set-up of the window tests: a recorder site, clean program-wide
// state, and hooks that answer the message box and catch browser hand-overs.
#pragma once

#include <gtest/gtest.h>

#include <QTreeWidget>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "app/toolkit.h"
#include "tests/support/page_site.h"

namespace varnel::test {

struct ShownMessage {
    Text text, title;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::programState = {};
        app::hooks().messageBox = [this](const Text& text, const Text& title) {
            messages.push_back({text, title});
        };
        app::hooks().openUrl = [this](const Text& address) { opened.push_back(address); };
        app::hooks().searchWindowOpened = nullptr;
    }
    void TearDown() override { app::hooks() = {}; }

    Text base() const { return server.base(); }
    std::string lastTarget() const {
        const auto targets = server.targets();
        return targets.empty() ? std::string() : targets.back();
    }

    static std::vector<Text> column(const QTreeWidget* list, int column) {
        std::vector<Text> cells;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            cells.push_back(app::fromQString(list->topLevelItem(i)->text(column)));
        }
        return cells;
    }

    PageSite server;
    std::vector<ShownMessage> messages;
    std::vector<Text> opened;
};

}  // namespace varnel::test
