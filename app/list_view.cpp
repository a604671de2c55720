#include "app/list_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "app/accessibility.h"
#include "app/failure_text.h"
#include "app/toolkit.h"
#include "catalogue/loaders.h"

namespace varnel::app {

namespace {
// Space between the notice and the edges of the list's visible area.
constexpr int kNoticeMargin = 8;
// The narrowest a user can drag a column.
constexpr int kMinColumnWidth = 24;
}  // namespace

ListView::ListView(const std::vector<ListColumn>& columns, QWidget* parent) : QTreeWidget(parent) {
    installAccessibility();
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
    // Column 0, the address, lies left of the window's edge, and so does the
    // grip between it and column 1: it must not be dragged or double-clicked
    // into view.
    header()->setSectionResizeMode(0, QHeaderView::Fixed);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        setColumnWidth(i, columns[static_cast<std::size_t>(i)].width);
    }
}

int ListView::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return -1;
    return rows.first().row();
}

QPoint ListView::selectedRowMenuPosition() const {
    const QTreeWidgetItem* item = topLevelItem(selectedRow());
    if (!item) return viewport()->mapToGlobal(QPoint(0, 0));
    const QRect row = visualItemRect(item);
    const QRect shown = viewport()->visibleRegion().boundingRect();
    const int x = shown.isEmpty() ? row.left() : std::max(row.left(), shown.left());
    const int y = std::clamp(row.bottom(), 0, std::max(0, viewport()->height() - 1));
    return viewport()->mapToGlobal(QPoint(x, y));
}

Text ListView::cellText(int row, int column) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    if (!item) return {};
    return fromQString(item->text(column));
}

void ListView::mousePressEvent(QMouseEvent* event) {
    QTreeWidget::mousePressEvent(event);
    if (event->button() == Qt::RightButton) emit rightButtonPressed();
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid()) {
        emit rowOpened();
    }
}

void ListView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        event->accept();
        emit menuKeyPressed();
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && selectedRow() != -1) {
        event->accept();
        emit rowOpened();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void ListView::contextMenuEvent(QContextMenuEvent* event) {
    // The right button is handled where it is pressed. Some platforms follow
    // the Menu key with a context-menu request of their own; the window opens
    // its menu once.
    event->accept();
    if (event->reason() == QContextMenuEvent::Keyboard) emit menuKeyPressed();
}

void ListView::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    placeNotice();
}

bool ListView::viewportEvent(QEvent* event) {
    // The viewport also moves and shrinks without the list being resized:
    // scroll bars come and go, the header and the frame take their room. The
    // notice's band follows it, or the last rows would slip under the notice.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) placeNotice();
    return QTreeWidget::viewportEvent(event);
}

void ListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // QTreeView's own would tell a screen reader of the cell by its place
    // among all the columns, the hidden address column included.
    QAbstractItemView::currentChanged(current, previous);  // NOLINT(bugprone-parent-virtual-call)
    // The whole row shows the focus.
    for (const QModelIndex& index : {previous, current}) {
        if (!index.isValid()) continue;
        const QRect cell = visualRect(index);
        viewport()->update(QRect(0, cell.top(), viewport()->width(), cell.height()));
    }
    announceListFocus(this, current);
}

void ListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected,  // NOLINT(bugprone-parent-virtual-call)
                                        deselected);
    if (!selected.isEmpty()) announceListSelection(this, selected.indexes().value(0), true);
    if (!deselected.isEmpty()) announceListSelection(this, deselected.indexes().value(0), false);
}

void ListView::showNotice(const QString& text) {
    if (notice_ == nullptr) {
        notice_ = new QLabel(this);
        notice_->setObjectName(QStringLiteral("failureNotice"));
        notice_->setWordWrap(true);
        notice_->setAlignment(Qt::AlignCenter);
        notice_->setTextFormat(Qt::PlainText);
        // Unlike an empty page, which shows the bare list.
        notice_->setStyleSheet(QStringLiteral(
            "QLabel { background: #fff3e0; color: #8a2b06; border: 1px solid #e0a070;"
            " border-radius: 3px; padding: 6px; }"));
    }
    notice_->setText(text);
    noticeShown_ = true;
    setAccessibleDescription(text);
    placeNotice();
    // Shown last, with its text in place: showing is what is announced.
    notice_->show();
    notice_->raise();
}

void ListView::hideNotice() {
    noticeShown_ = false;
    if (notice_ != nullptr) notice_->hide();
    if (!accessibleDescription().isEmpty()) setAccessibleDescription({});
    setNoticeBand(0);
}

void ListView::setNoticeBand(int height) {
    if (noticeBand_ == height) return;
    noticeBand_ = height;
    updateGeometries();
}

void ListView::updateGeometries() {
    // The tree view gives the viewport its top margin, the header's place,
    // and takes any other margin away: the notice's band goes back each time.
    QTreeWidget::updateGeometries();
    QMargins margins = viewportMargins();
    if (margins.bottom() == noticeBand_) return;
    margins.setBottom(noticeBand_);
    setViewportMargins(margins);
}

void ListView::placeNotice() {
    // Setting the band moves the viewport, which places the notice again.
    if (notice_ == nullptr || !noticeShown_ || placingNotice_) return;
    const QScopedValueRollback<bool> placing(placingNotice_, true);
    // The part of the list the window shows: the list may reach past the
    // window's left edge (its address column lies out of sight there).
    const QRect port = viewport()->geometry();
    int left = port.left();
    int right = port.right();
    if (const QWidget* parent = parentWidget()) {
        left = std::max(left, -x());
        right = std::min(right, parent->width() - x() - 1);
    }
    const int width = std::max(0, right - left + 1 - 2 * kNoticeMargin);
    // Its own style sheet gives it a frame and padding: measure it with them.
    notice_->ensurePolished();
    const int height = notice_->heightForWidth(width);
    if (topLevelItemCount() == 0) {
        // Over the middle of an empty list.
        setNoticeBand(0);
        const QRect empty = viewport()->geometry();
        const int shown = std::min(height, empty.height());
        notice_->setGeometry(left + kNoticeMargin, empty.top() + (empty.height() - shown) / 2,
                             width, shown);
        return;
    }
    // Under the rows, in a band the list keeps for it, so every row can still
    // be scrolled into sight.
    setNoticeBand(std::min(height + 2 * kNoticeMargin, this->height() / 2));
    const int top = viewport()->geometry().bottom() + 1 + kNoticeMargin;
    notice_->setGeometry(left + kNoticeMargin, top, width, noticeBand_ - 2 * kNoticeMargin);
}

ListViewSink::ListViewSink(ListView* list, QWidget* window, FailureShown failureShown)
    : list_(list), window_(window), failureShown_(failureShown) {}

void ListViewSink::begin(Text page, Text shows) {
    page_ = std::move(page);
    shows_ = std::move(shows);
    // The notice spoke of the page asked for before.
    if (list_) list_->hideNotice();
}

void ListViewSink::afterMessages(std::function<void()> then) {
    if (openMessages_ == 0) {
        then();
        return;
    }
    afterMessages_ = std::move(then);
}

void ListViewSink::messageClosed() {
    if (--openMessages_ > 0 || !afterMessages_) return;
    std::exchange(afterMessages_, nullptr)();
}

void ListViewSink::showFailure(const catalogue::LoadFailure& failure) {
    if (!list_) return;
    const Text text = failureText(failure, page_);
    if (failureShown_ == FailureShown::kMessageBox) {
        showMessage(text, catalogue::kNoticeTitle);
    } else {
        list_->showNotice(toQString(text));
    }
}

void ListViewSink::clearRows() {
    if (!list_) return;
    list_->clear();
    list_->hideNotice();
    // The list shows this page now, whether its rows come or it failed.
    const Text& name = shows_.empty() ? page_ : shows_;
    if (!name.empty() && list_->accessibleName() != toQString(name))
        list_->setAccessibleName(toQString(name));
}

void ListViewSink::appendRows(std::vector<catalogue::Row> rows) {
    if (!list_) return;
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    const int columns = list_->columnCount();
    for (const catalogue::Row& row : rows) {
        auto* item = new QTreeWidgetItem;
        for (int c = 0; c < columns && c < static_cast<int>(row.size()); ++c)
            item->setText(c, toQString(row[static_cast<std::size_t>(c)]));
        items.push_back(item);
    }
    // One insertion for the batch: the view lays out and paints once for it.
    list_->addTopLevelItems(items);
}

void ListViewSink::showMessage(const Text& text, const Text& title) {
    ++openMessages_;
    // The box belongs to the window whose load raised it.
    showMessageBox(window_, text, title, [self = QPointer<QWidget>(window_), this] {
        if (self) messageClosed();
    });
}

}  // namespace varnel::app
