/*
 * Builds what a screen reader sees of a ListView: a table interface whose children are the column
 * headers followed by the cells row by row, and one small interface per header or cell. The table
 * makes each cell on demand, registers it with Qt's accessibility cache and remembers its Id by
 * (row, column), so repeated queries return the same object. Cells keep a persistent model index
 * and report themselves invalid once their row is gone. The table drops every remembered cell when
 * the model changes or when it is destroyed, and makes them again on the next query.
 */
#include "app/list_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWindow>
#include <map>
#include <utility>

#include "app/accessible_helpers.h"
#include "app/list_view.h"

namespace varnel::app {

namespace {

// Counts only the top-level columns (root parent), the same count used for header and cell
// numbering.
int columnsOf(const ListView* list) { return list->model()->columnCount(); }

QString headerText(const ListView* list, int column) {
    return list->model()->headerData(column, Qt::Horizontal).toString();
}

// A table's children: the column headers, then the cells row by row, as the
// tree view numbers them when it tells of the current and selected cells.
int childIndex(const ListView* list, int row, int column) {
    // With 3 columns, the cell at row 0, column 1 is child (0+1)*3+1 = 4, and the header of column
    // 2 (row -1) is child 2.
    return (row + 1) * columnsOf(list) + column;
}

// One cell of a list as the user sees it, or (row -1) a column's header.
class CellAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // A negative row marks a header cell; index_ then stays invalid and row() reports -1.
    CellAccessible(ListView* list, int row, int column)
        : list_(list), headerRow_(row < 0), column_(column) {
        // The persistent index follows the row when rows move and turns invalid when the row is
        // removed.
        if (!headerRow_) index_ = list->model()->index(row, column);
    }

    const ListView* list() const { return list_.data(); }
    int row() const { return headerRow_ ? -1 : index_.row(); }

    bool isValid() const override {
        if (list_.isNull()) return false;
        // A header has no model index, so it is valid only while its column still exists in the
        // model.
        return headerRow_ ? column_ < columnsOf(list_) : index_.isValid();
    }
    // The cell has no QObject of its own; it is reached only through the table.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return list_ ? interfaceOf(list_) : nullptr; }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid()) return {};
        if (headerRow_) return headerText(list_, column_);
        return index_.data(Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        if (headerRow_) {
            const QHeaderView* header = list_->header();
            // The header's section position and size are in header-viewport coordinates, so they
            // are paired with that viewport rather than the list's.
            return onScreen(header->viewport(),
                            QRect(header->sectionViewportPosition(column_), 0,
                                  header->sectionSize(column_), header->height()));
        }
        return onScreen(list_->viewport(), list_->visualRect(index_));
    }

    QAccessible::Role role() const override {
        return headerRow_ ? QAccessible::ColumnHeader : QAccessible::Cell;
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invisible = true;
            return state;
        }
        if (headerRow_) {
            // A header cell carries no focus or selection state, only whether the header itself is
            // visible.
            state.invisible = !list_->header()->isVisible();
            return state;
        }
        state.focusable = true;
        state.selectable = true;
        state.selected = isSelected();
        const QModelIndex current = list_->currentIndex();
        // Focus needs all of these: the list has focus, and its current index is this exact row
        // and column.
        state.focused = list_->hasFocus() && current.isValid() && current.row() == index_.row() &&
                        current.column() == column_;
        // Scrolled out of the list's sight.
        state.offscreen = !list_->viewport()->rect().intersects(list_->visualRect(index_));
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        // Only data cells expose the table-cell interface; a header cell answers as a plain
        // ColumnHeader.
        if (t == QAccessible::TableCellInterface && !headerRow_)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override {
        // Selection is judged by whole rows, so every cell of a selected row reports itself
        // selected.
        return isValid() && !headerRow_ &&
               list_->selectionModel()->isRowSelected(index_.row(), index_.parent());
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPointer<ListView> list_;
    bool headerRow_;
    int column_;
    QPersistentModelIndex index_;
};

// A list: a table of the cells the user sees, named by the page it shows (the
// list's accessible name), described by its notice while one shows, busy
// while a page loads into it.
class ListAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ListAccessible(ListView* list) : QAccessibleWidget(list, QAccessible::Table) {}
    // Deleting the registered cells here keeps their Ids from outliving the table that made them.
    ~ListAccessible() override { forget(); }
    ListAccessible(const ListAccessible&) = delete;
    ListAccessible& operator=(const ListAccessible&) = delete;

    ListView* list() const { return static_cast<ListView*>(widget()); }

    // Busy while a page is on its way into it.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.busy = list()->loading();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The extra row holds the headers: 3 columns and 5 rows give 3 * 6 = 18 children, the first 3
    // being headers.
    int childCount() const override { return columnCount() * (rowCount() + 1); }
    QAccessibleInterface* child(int index) const override {
        const int columns = columnCount();
        if (columns == 0 || index < 0 || index >= childCount()) return nullptr;
        // With 3 columns, index 4 gives row 4/3 - 1 = 0 and column 1; index 2 gives row -1, the
        // header of column 2.
        return cell(index / columns - 1, index % columns);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // The cast rejects interfaces that are not cells, and the list check rejects cells of
        // another list.
        const auto* cell = dynamic_cast<const CellAccessible*>(child);
        if (cell == nullptr || cell->list() != list() || !cell->isValid()) return -1;
        return childIndex(list(), cell->row(), cell->columnIndex());
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint global(x, y);
        const QHeaderView* header = list()->header();
        // The header is tried first because it lies outside the list's viewport; the global point
        // is mapped into each viewport in turn.
        const QPoint inHeader = header->viewport()->mapFromGlobal(global);
        if (header->isVisible() && header->viewport()->rect().contains(inHeader)) {
            const int column = header->logicalIndexAt(inHeader.x());
            // A point past the last section gives -1, which yields no child.
            return column >= 0 ? cell(-1, column) : nullptr;
        }
        const QPoint inView = list()->viewport()->mapFromGlobal(global);
        if (!list()->viewport()->rect().contains(inView)) return nullptr;
        const QModelIndex index = list()->indexAt(inView);
        if (!index.isValid()) return nullptr;
        return cell(index.row(), index.column());
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = list()->currentIndex();
        if (!list()->hasFocus() || !current.isValid()) return nullptr;
        return cell(current.row(), current.column());
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
        return cell(row, column);
    }
    // Selection is row-wise, so 2 selected rows in 3 columns count 6 cells.
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (const int row : selectedRows()) {
            for (int column = 0; column < columnCount(); ++column) cells << cell(row, column);
        }
        return cells;
    }
    QString columnDescription(int column) const override {
        if (column < 0 || column >= columnCount()) return {};
        return headerText(list(), column);
    }
    QString rowDescription(int /*row*/) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int columnCount() const override { return columnsOf(list()); }
    int rowCount() const override { return list()->rowCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        QList<int> rows;
        for (const QModelIndex& index : list()->selectionModel()->selectedRows())
            rows << index.row();
        // Sorted so rows come in table order, not the order the selection model keeps them in.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool isColumnSelected(int /*column*/) const override { return false; }
    bool isRowSelected(int row) const override {
        return list()->selectionModel()->isRowSelected(row, {});
    }
    bool selectRow(int row) override {
        if (row < 0 || row >= rowCount()) return false;
        // Clears the old selection, selects the whole row and moves the current index to its first
        // column.
        list()->selectionModel()->setCurrentIndex(
            list()->model()->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return true;
    }
    bool selectColumn(int /*column*/) override { return false; }
    bool unselectRow(int row) override {
        if (row < 0 || row >= rowCount()) return false;
        list()->selectionModel()->select(list()->model()->index(row, 0),
                                         QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        return true;
    }
    bool unselectColumn(int /*column*/) override { return false; }
    // Any model change discards every cell; later queries make fresh ones against the new rows.
    void modelChange(QAccessibleTableModelChangeEvent* /*event*/) override { forget(); }

private:
    // The cell's interface, made once and kept until the rows change.
    QAccessibleInterface* cell(int row, int column) const {
        // The cache key is the position asked for, not the row the cell's index points to now.
        const std::pair key(row, column);
        if (const auto found = cells_.find(key); found != cells_.end()) {
            QAccessibleInterface* known = QAccessible::accessibleInterface(found->second);
            const auto* kept = static_cast<CellAccessible*>(known);
            // A kept cell is reused only if its index still sits on the asked row. A cell made for
            // row 2 points to row 1 after row 0 is removed, so asking for (2, c) replaces it.
            if (kept != nullptr && kept->isValid() && kept->row() == row) return known;
            // The lookup yields null when Qt has already dropped that interface, so only a live
            // one is deleted here.
            if (known != nullptr) QAccessible::deleteAccessibleInterface(found->second);
            cells_.erase(found);
        }
        auto* made = new CellAccessible(list(), row, column);
        // Registering hands the cell to Qt's accessibility cache; the Id is what is kept and later
        // deleted.
        cells_.emplace(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    void forget() {
        for (const auto& [key, id] : cells_) QAccessible::deleteAccessibleInterface(id);
        cells_.clear();
    }

    // Mutable because cells are made lazily from const queries such as child() and cellAt().
    mutable std::map<std::pair<int, int>, QAccessible::Id> cells_;
};

QList<QAccessibleInterface*> CellAccessible::columnHeaderCells() const {
    QAccessibleInterface* table = parent();
    // Headers are the table's first children, one per column, so child(column_) is this cell's
    // header.
    if (table == nullptr || table->childCount() <= column_) return {};
    return {table->child(column_)};
}

}  // namespace

QAccessibleInterface* makeListAccessible(ListView* list) { return new ListAccessible(list); }

}  // namespace varnel::app
