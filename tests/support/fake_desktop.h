// A desktop for the window tests and benchmarks: a message box is noted and
// closed at once, an address handed to the browser is only noted. A test that
// wants the user to answer a real box turns the real boxes on.
#pragma once

#include <functional>
#include <vector>

#include "app/desktop.h"
#include "text/text.h"

namespace varnel::test {

struct ShownMessage {
    Text text, title;
};

class FakeDesktop final : public app::Desktop {
public:
    void showMessageBox(QWidget* owner, const Text& text, const Text& title,
                        std::function<void()> closed) override {
        if (realMessageBoxes) {
            real_.showMessageBox(owner, text, title, std::move(closed));
            return;
        }
        messages.push_back({text, title});
        if (closed) closed();
    }
    void openInBrowser(const Text& address) override { opened.push_back(address); }

    bool realMessageBoxes = false;
    std::vector<ShownMessage> messages;
    std::vector<Text> opened;

private:
    app::SystemDesktop real_;
};

}  // namespace varnel::test
