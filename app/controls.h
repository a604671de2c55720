// The windows' plain controls, made from their definition: object name,
// caption and place in the parent's client area.
#pragma once

class QLabel;
class QPushButton;
class QRect;
class QWidget;

namespace varnel::app {

// Buttons never become default buttons: Enter clicks the one with the focus.
QPushButton* makeButton(QWidget* parent, const char* name, const char* text, const QRect& place);
QLabel* makeLabel(QWidget* parent, const char* name, const char* text, const QRect& place);

}  // namespace varnel::app
