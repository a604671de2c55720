#include "app/list_view.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTimerEvent>

#include "app/toolkit.h"

namespace varnel::app {

namespace {
// One frame at 60 Hz.
constexpr qint64 kFrameMs = 16;
// The narrowest a user can drag a column.
constexpr int kMinColumnWidth = 24;
}  // namespace

ListView::ListView(const std::vector<ListColumn>& columns, QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Given, not measured: the header would measure it with the default font,
    // loading that font at start only for the skin to replace it unseen.
    header()->setMinimumSectionSize(kMinColumnWidth);
    setColumnCount(static_cast<int>(columns.size()));
    QStringList titles;
    for (const ListColumn& column : columns) titles << caption(column.title);
    setHeaderLabels(titles);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        setColumnWidth(i, columns[static_cast<std::size_t>(i)].width);
    }
}

int ListView::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return -1;
    return rows.first().row();
}

Text ListView::cellText(int row, int column) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    if (!item) return {};
    return fromQString(item->text(column));
}

void ListView::beginFill() {
    if (fillDepth_++ > 0) return;
    lastFrame_.invalidate();
    setUpdatesEnabled(false);
}

void ListView::endFill() {
    if (fillDepth_ == 0 || --fillDepth_ > 0) return;
    frameOpen_ = false;
    setUpdatesEnabled(true);
}

void ListView::openFrameIfDue() {
    if (fillDepth_ == 0 || frameOpen_) return;
    // The first frame comes one frame after the first rows, so a page that
    // fills within a frame is painted once, whole, when the fill ends.
    if (!lastFrame_.isValid()) {
        lastFrame_.start();
        return;
    }
    if (!lastFrame_.hasExpired(kFrameMs)) return;
    lastFrame_.start();
    frameOpen_ = true;
    setUpdatesEnabled(true);
}

void ListView::closeFrame() {
    if (fillDepth_ == 0 || !frameOpen_) return;
    frameOpen_ = false;
    setUpdatesEnabled(false);
}

void ListView::mousePressEvent(QMouseEvent* event) {
    QTreeWidget::mousePressEvent(event);
    if (event->button() == Qt::RightButton) emit rightButtonPressed();
}

void ListView::timerEvent(QTimerEvent* event) {
    // Each appended row asks the view for a full relayout on its next timer
    // tick, and a relayout repaints; during a fill both wait for the next
    // frame. Hit tests and scrolling still lay out on demand.
    if (fillDepth_ > 0 && !frameOpen_) return;
    QTreeWidget::timerEvent(event);
}

ListViewSink::ListViewSink(ListView* list, QWidget* window) : list_(list), window_(window) {
    if (list_) list_->beginFill();
}

ListViewSink::~ListViewSink() {
    flushPendingRow();
    if (list_) list_->endFill();
}

bool ListViewSink::isGone() const {
    return list_.isNull() || window_.isNull() || isClosed(window_.data());
}

void ListViewSink::clearRows() {
    busy_.release();
    pending_.reset();
    pendingRow_ = -1;
    if (list_) list_->clear();
}

int ListViewSink::appendRow() {
    busy_.release();
    flushPendingRow();
    if (!list_) return -1;
    pending_ = std::make_unique<QTreeWidgetItem>();
    pendingRow_ = list_->topLevelItemCount();
    return pendingRow_;
}

void ListViewSink::setCell(int row, int column, const Text& text) {
    if (row < 0 || column < 0 || !list_ || column >= list_->columnCount()) return;
    if (pending_ && row == pendingRow_) {
        pending_->setText(column, toQString(text));
        return;
    }
    // A row that a nested load has cleared away meanwhile is skipped.
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) item->setText(column, toQString(text));
}

void ListViewSink::processEvents() {
    busy_.release();
    flushPendingRow();
    if (list_) list_->openFrameIfDue();
    QCoreApplication::processEvents();
    if (list_) list_->closeFrame();
}

void ListViewSink::showMessage(const Text& text, const Text& title) {
    busy_.release();
    if (isGone()) return;
    showMessageBox(text, title);
}

void ListViewSink::flushPendingRow() {
    if (!pending_) return;
    if (list_) list_->addTopLevelItem(pending_.release());
    pending_.reset();
    pendingRow_ = -1;
}

}  // namespace varnel::app
