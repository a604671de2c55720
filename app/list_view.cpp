#include "app/list_view.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <algorithm>

#include "app/accessibility.h"
#include "app/row_model.h"
#include "app/widget_text.h"

namespace varnel::app {

namespace {
// The narrowest a user can drag a column.
constexpr int kMinColumnWidth = 24;
}  // namespace

ListView::ListView(const std::vector<ListColumn>& columns, QWidget* parent) : QTreeView(parent) {
    installAccessibility();
    QStringList titles;
    for (const ListColumn& column : columns) titles << caption(column.title);
    rows_ = new RowModel(titles, this);
    setModel(rows_);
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
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        setColumnWidth(i, columns[static_cast<std::size_t>(i)].width);
    }
    loadingTimer_.setSingleShot(true);
    loadingTimer_.setInterval(kLoadingNoticeDelay);
    connect(&loadingTimer_, &QTimer::timeout, this,
            [this] { notice_.show(loadingNotice_, ListNotice::Kind::kLoading); });
}

int ListView::rowCount() const { return rows_->rowCount(); }

Text ListView::address(int row) const { return rows_->address(row); }

Text ListView::cellText(int row, int column) const { return rows_->cellText(row, column); }

QRect ListView::rowRect(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    QRect whole;
    for (int column = 0; column < rows_->columnCount(); ++column)
        whole |= visualRect(rows_->index(row, column));
    return whole;
}

int ListView::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return -1;
    return rows.first().row();
}

QPoint ListView::selectedRowMenuPosition() const {
    const QRect row = rowRect(selectedRow());
    if (row.isEmpty()) return viewport()->mapToGlobal(QPoint(0, 0));
    const QRect shown = viewport()->visibleRegion().boundingRect();
    const int x = shown.isEmpty() ? row.left() : std::max(row.left(), shown.left());
    const int y = std::clamp(row.bottom(), 0, std::max(0, viewport()->height() - 1));
    return viewport()->mapToGlobal(QPoint(x, y));
}

bool ListView::selectCurrentRow() {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return false;
    if (!selectionModel()->isRowSelected(current.row(), {}))
        selectionModel()->select(current,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

void ListView::mousePressEvent(QMouseEvent* event) {
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::RightButton) emit rightButtonPressed();
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid()) {
        emit rowOpened();
    }
}

void ListView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        event->accept();
        if (selectCurrentRow()) emit menuKeyPressed();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // A key held down is one press, as on a button: the repeats of an
        // Enter that clicked a button and moved the focus here open nothing.
        if (event->isAutoRepeat()) {
            event->accept();
            return;
        }
        if (selectCurrentRow()) {
            event->accept();
            emit rowOpened();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void ListView::contextMenuEvent(QContextMenuEvent* event) {
    // The right button is handled where it is pressed. Some platforms follow
    // the Menu key with a context-menu request of their own; the window opens
    // its menu once.
    event->accept();
    if (event->reason() == QContextMenuEvent::Keyboard && selectCurrentRow()) emit menuKeyPressed();
}

void ListView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    notice_.place();
}

bool ListView::viewportEvent(QEvent* event) {
    // The viewport also moves and shrinks without the list being resized:
    // scroll bars come and go, the header and the frame take their room. The
    // notice's band follows it, or the last rows would slip under the notice.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) notice_.place();
    return QTreeView::viewportEvent(event);
}

void ListView::beginLoad(const QString& notice) {
    loadingNotice_ = notice;
    loadingTimer_.start();
    setLoading(true);
}

void ListView::pageArrived() {
    loadingTimer_.stop();
    if (notice_.showsLoading()) notice_.hide();
}

void ListView::endLoad() {
    pageArrived();
    setLoading(false);
}

void ListView::setLoadingNoticeDelay(std::chrono::milliseconds delay) {
    loadingTimer_.setInterval(delay);
}

void ListView::setLoading(bool loading) {
    if (loading_ == loading) return;
    loading_ = loading;
    // Told for the screen readers that listen for it; those that do not read
    // it from the list's state, and hear the notice.
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void ListView::setBottomBand(int height) {
    if (band_ == height) return;
    band_ = height;
    updateGeometries();
}

void ListView::updateGeometries() {
    // Moving the viewport for the band comes back here; the call that moves
    // it finishes the work.
    if (banding_) return;
    QTreeView::updateGeometries();
    const QMargins margins = viewportMargins();
    if (margins.bottom() == band_) return;
    const QScopedValueRollback<bool> banding(banding_, true);
    setViewportMargins(margins.left(), margins.top(), margins.right(), band_);
    fitScrollRange();
}

void ListView::fitScrollRange() {
    // As the tree view reckons it for rows of one height, from the viewport
    // the band leaves it.
    const int rows = rowCount();
    if (rows == 0) return;
    const int rowHeight = std::max(1, this->rowHeight(rows_->index(0, 0)));
    const int shown = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    if (verticalScrollMode() == ScrollPerItem) {
        const int fit = std::max(1, shown / rowHeight);
        bar->setRange(0, std::max(0, rows - fit));
        bar->setPageStep(fit);
    } else {
        bar->setRange(0, std::max(0, rows * rowHeight - shown));
        bar->setPageStep(shown);
    }
}

void ListView::showNotice(const QString& text) {
    // A failure ends what the notice says of the load.
    loadingTimer_.stop();
    notice_.show(text);
}

void ListView::hideNotice() { notice_.hide(); }

}  // namespace varnel::app
