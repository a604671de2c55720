// The desktop of the probes and benchmarks: a message box is closed at once,
// unseen, and an address goes nowhere, so no run waits on a user.
#pragma once

#include "app/desktop.h"

namespace varnel::bench {

class QuietDesktop final : public app::Desktop {
public:
    void showMessageBox(QWidget*, const Text&, const Text&, std::function<void()> closed) override {
        if (closed) closed();
    }
    void openInBrowser(const Text&) override {}
};

}  // namespace varnel::bench
