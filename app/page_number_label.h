// The search window's page number: a screen reader meets it as a label named
// by what it counts ("页数") whose text is the number.
#pragma once

#include <QLabel>

namespace varnel::app {

class PageNumberLabel final : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};

}  // namespace varnel::app
