/*
 * Scales a window's fixed layout by one factor so that every registered caption and column header
 * fits. add and addColumns record the defined geometry and widths and watch each widget. A font or
 * style change queues one fit, which measures what each control and header section needs and
 * derives the smallest factor. If that factor differs from the last one, fit resizes the window,
 * controls and columns from the recorded definitions, so scaling never compounds.
 */
#include "app/defined_layout.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QTreeView>
#include <algorithm>
#include <cmath>

namespace varnel::app {

namespace {

// What one control or column needs, next to what it was given.
struct Need {
    // Pixels the caption needs, possibly fractional; defined is the size it was given, which the
    // ratio divides by.
    double needed;
    int defined;
};

// The room a caption's ink takes where the control puts it: a label from its
// left edge, a button centred on its advance. Its height is the line's.
QSizeF captionRoom(const QFontMetricsF& metrics, const QString& text, bool centred) {
    // For a label, the width runs from the origin to the ink's right edge, never negative; a
    // centred caption takes twice the largest half around the advance's midpoint: advance 40, ink
    // from -2 to 43 gives halves 20, 22 and 23, so 46.
    const QRectF ink = metrics.boundingRect(text);
    double width = std::max(ink.right(), 0.0);
    if (centred) {
        const double half = metrics.horizontalAdvance(text) / 2;
        width = 2 * std::max({half, half - ink.left(), ink.right() - half});
    }
    return {width, metrics.height()};
}

// Size a control needs for its caption, frame and padding included; empty
// when it has no caption to fit.
QSize neededSize(QWidget* widget, const QString& sample) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        const QString text = sample.isEmpty() ? label->text() : sample;
        if (text.isEmpty()) return {};
        const QRect area = label->contentsRect().marginsRemoved(
            QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
        const QSizeF room = captionRoom(QFontMetricsF(label->font()), text, false);
        // Taking the contents area from the full size adds back the frame and margins: 50.3 pixels
        // of caption in a 60-wide label whose area is 56 needs 51 + 4 = 55.
        return QSize(static_cast<int>(std::ceil(room.width())) + label->width() - area.width(),
                     static_cast<int>(std::ceil(room.height())) + label->height() - area.height());
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        const QString text = sample.isEmpty() ? button->text() : sample;
        if (text.isEmpty()) return {};
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        const QRect area =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const QSizeF room = captionRoom(QFontMetricsF(button->font()), text, true);
        return QSize(static_cast<int>(std::ceil(room.width())) + button->width() - area.width(),
                     static_cast<int>(std::ceil(room.height())) + button->height() - area.height());
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // The typed text scrolls sideways; its line must fit in height.
        return QSize(0, edit->minimumSizeHint().height());
    }
    // Other widgets give an invalid size, which neededScale skips.
    return {};
}

// Asks the style how wide the section would be for its header text, drawn horizontally with the
// header's font and alignment.
int headerSectionWidth(QHeaderView* header, int section) {
    QStyleOptionHeader option;
    option.initFrom(header);
    option.state |= QStyle::State_Horizontal;
    option.orientation = Qt::Horizontal;
    option.section = section;
    option.text = header->model()->headerData(section, Qt::Horizontal).toString();
    option.textAlignment = header->defaultAlignment();
    option.fontMetrics = header->fontMetrics();
    return header->style()
        ->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header)
        .width();
}

// Rounds to the nearest pixel.
int scaled(int value, double scale) { return static_cast<int>(std::lround(value * scale)); }

}  // namespace

DefinedLayout::DefinedLayout(QWidget* window, QSize clientSize)
    : QObject(window), window_(window), clientSize_(clientSize) {
    // Fixed at the defined size until a fit finds larger fonts.
    window_->setFixedSize(clientSize_);
    watch(window_);
}

void DefinedLayout::add(QWidget* control, const QString& sample) {
    // The geometry is taken at the moment of adding, so a control must be placed before it is
    // added.
    controls_.push_back({control, control->geometry(), sample});
    watch(control);
}

void DefinedLayout::addColumns(QTreeView* list) {
    Columns columns{list, {}};
    for (int i = 0; i < list->header()->count(); ++i)
        columns.widths.push_back(list->columnWidth(i));
    columns_.push_back(std::move(columns));
    watch(list->header());
}

void DefinedLayout::fit() {
    fitQueued_ = false;
    window_->ensurePolished();
    const double scale = neededScale();
    // scale_ starts at 0, so the first fit always applies, even at factor 1; later fits apply only
    // when the factor changed.
    if (scale == scale_) return;
    scale_ = scale;
    apply(scale);
}

double DefinedLayout::neededScale() const {
    std::vector<Need> needs;
    for (const Control& control : controls_) {
        const QSize size = neededSize(control.widget, control.sample);
        if (!size.isValid()) continue;
        needs.push_back({static_cast<double>(size.width()), control.defined.width()});
        needs.push_back({static_cast<double>(size.height()), control.defined.height()});
    }
    for (const Columns& columns : columns_) {
        QHeaderView* header = columns.list->header();
        for (int i = 0; i < static_cast<int>(columns.widths.size()); ++i) {
            needs.push_back({static_cast<double>(headerSectionWidth(header, i)),
                             columns.widths[static_cast<std::size_t>(i)]});
        }
    }

    double scale = 1;
    for (const Need& need : needs) {
        // Each dimension gives needed / defined: a 75-pixel caption in a 60-pixel button gives
        // 1.25. Definitions of zero size are skipped, so nothing is divided by zero.
        if (need.defined > 0) scale = std::max(scale, need.needed / need.defined);
    }
    // No growth is needed, and the layout never shrinks below its definition.
    if (scale <= 1) return 1;
    // Rounding each edge to whole pixels may take a pixel off any size: one
    // pixel more for every one keeps them all fitting.
    for (const Need& need : needs) {
        // Needed 75 in 60 becomes 76 / 60, about 1.267.
        if (need.defined > 0) scale = std::max(scale, (need.needed + 1) / need.defined);
    }
    return scale;
}

void DefinedLayout::apply(double scale) {
    window_->setFixedSize(scaled(clientSize_.width(), scale), scaled(clientSize_.height(), scale));
    for (const Control& control : controls_) {
        const QRect& d = control.defined;
        const int left = scaled(d.x(), scale), top = scaled(d.y(), scale);
        // Each edge is scaled from the definition and the size taken as their difference, so
        // controls that share an edge still touch after rounding.
        control.widget->setGeometry(left, top, scaled(d.x() + d.width(), scale) - left,
                                    scaled(d.y() + d.height(), scale) - top);
    }
    for (const Columns& columns : columns_) {
        QTreeView* list = columns.list;
        for (int i = 0; i < static_cast<int>(columns.widths.size()); ++i) {
            list->setColumnWidth(i, scaled(columns.widths[static_cast<std::size_t>(i)], scale));
        }
    }
}

void DefinedLayout::watch(QObject* object) { object->installEventFilter(this); }

bool DefinedLayout::eventFilter(QObject* watched, QEvent* event) {
    // Only one fit is queued at a time; fitQueued_ is cleared when fit runs.
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) &&
        !fitQueued_) {
        // Fonts and styles change widget by widget; fit once they all have.
        fitQueued_ = true;
        QMetaObject::invokeMethod(this, &DefinedLayout::fit, Qt::QueuedConnection);
    }
    // The event is never consumed.
    return QObject::eventFilter(watched, event);
}

}  // namespace varnel::app
