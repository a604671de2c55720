#include "app/list_notice.h"

#include <QLabel>
#include <QScopedValueRollback>
#include <algorithm>

#include "app/list_view.h"

namespace varnel::app {

namespace {
// Space between the notice and the edges of the list's visible area.
constexpr int kNoticeMargin = 8;
}  // namespace

void ListNotice::show(const QString& text, Kind kind) {
    if (label_ == nullptr) {
        label_ = new QLabel(list_);
        label_->setObjectName(QStringLiteral("listNotice"));
        label_->setWordWrap(true);
        label_->setAlignment(Qt::AlignCenter);
        label_->setTextFormat(Qt::PlainText);
    }
    if (label_->styleSheet().isEmpty() || kind != kind_) {
        // A failure stands out from the list; a page on its way is quiet. An
        // empty page shows the bare list.
        label_->setStyleSheet(
            kind == Kind::kFailure
                ? QStringLiteral(
                      "QLabel { background: #fff3e0; color: #8a2b06; border: 1px solid #e0a070;"
                      " border-radius: 3px; padding: 6px; }")
                : QStringLiteral(
                      "QLabel { background: #eef3f8; color: #27405c; border: 1px solid #a8bcd0;"
                      " border-radius: 3px; padding: 6px; }"));
    }
    // What replaces another text is shown afresh: showing is what is announced.
    if (shown_ && label_->text() != text) label_->hide();
    kind_ = kind;
    label_->setText(text);
    shown_ = true;
    list_->setAccessibleDescription(text);
    place();
    // Shown last, with its text in place.
    label_->show();
    label_->raise();
}

void ListNotice::hide() {
    shown_ = false;
    if (label_ != nullptr) label_->hide();
    if (!list_->accessibleDescription().isEmpty()) list_->setAccessibleDescription({});
    setBand(0);
}

void ListNotice::setBand(int height) {
    if (band_ == height) return;
    band_ = height;
    list_->setBottomBand(band_);
}

void ListNotice::place() {
    // Setting the band moves the viewport, which places the notice again.
    if (label_ == nullptr || !shown_ || placing_) return;
    const QScopedValueRollback<bool> placing(placing_, true);
    const QRect port = list_->viewport()->geometry();
    const int left = port.left();
    const int width = std::max(0, port.width() - 2 * kNoticeMargin);
    // Its own style sheet gives it a frame and padding: measure it with them.
    label_->ensurePolished();
    const int height = label_->heightForWidth(width);
    if (list_->rowCount() == 0) {
        // Over the middle of an empty list.
        setBand(0);
        const QRect empty = list_->viewport()->geometry();
        const int shown = std::min(height, empty.height());
        label_->setGeometry(left + kNoticeMargin, empty.top() + (empty.height() - shown) / 2, width,
                            shown);
        return;
    }
    // Under the rows, in a band the list keeps for it, so every row can still
    // be scrolled into sight.
    setBand(std::min(height + 2 * kNoticeMargin, list_->height() / 2));
    const int top = list_->viewport()->geometry().bottom() + 1 + kNoticeMargin;
    label_->setGeometry(left + kNoticeMargin, top, width, band_ - 2 * kNoticeMargin);
}

}  // namespace varnel::app
