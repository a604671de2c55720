/*
 * Creates the windows' buttons and labels, each with its caption from caption(), an object name
 * read as UTF-8 and a fixed geometry in its parent.
 */
#include "app/controls.h"

#include <QLabel>
#include <QRect>
#include <QString>

#include "app/button.h"
#include "app/widget_text.h"

namespace varnel::app {

QPushButton* makeButton(QWidget* parent, const char* name, const char* text, const QRect& place) {
    auto* button = new Button(caption(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setGeometry(place);
    // Both flags are cleared so that no button takes an Enter pressed elsewhere in the window.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QLabel* makeLabel(QWidget* parent, const char* name, const char* text, const QRect& place) {
    auto* label = new QLabel(caption(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(place);
    return label;
}

}  // namespace varnel::app
