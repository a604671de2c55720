// The windows' push button: Enter or Return clicks it while it has the focus,
// as Space does. None is a default button, so Enter goes to the focused
// control alone and clicks once.
#pragma once

#include <QPushButton>

namespace varnel::app {

class Button final : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace varnel::app
