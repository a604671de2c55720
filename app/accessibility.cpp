#include "app/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "app/list_view.h"
#include "app/main_window.h"
#include "app/page_number_label.h"
#include "app/search_window.h"

namespace varnel::app {

namespace {

QAccessibleInterface* interfaceOf(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

QRect onScreen(const QWidget* widget, const QRect& local) {
    return {widget->mapToGlobal(local.topLeft()), local.size()};
}

int columnsOf(const ListView* list) { return list->model()->columnCount(); }

QString headerText(const ListView* list, int column) {
    return list->model()->headerData(column, Qt::Horizontal).toString();
}

// A table's children: the column headers, then the cells row by row, as the
// tree view numbers them when it tells of the current and selected cells.
int childIndex(const ListView* list, int row, int column) {
    return (row + 1) * columnsOf(list) + column;
}

// One cell of a list as the user sees it, or (row -1) a column's header.
class CellAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    CellAccessible(ListView* list, int row, int column)
        : list_(list), headerRow_(row < 0), column_(column) {
        if (!headerRow_) index_ = list->model()->index(row, column);
    }

    const ListView* list() const { return list_.data(); }
    int row() const { return headerRow_ ? -1 : index_.row(); }

    bool isValid() const override {
        if (list_.isNull()) return false;
        return headerRow_ ? column_ < columnsOf(list_) : index_.isValid();
    }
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
            state.invisible = !list_->header()->isVisible();
            return state;
        }
        state.focusable = true;
        state.selectable = true;
        state.selected = isSelected();
        const QModelIndex current = list_->currentIndex();
        state.focused = list_->hasFocus() && current.isValid() && current.row() == index_.row() &&
                        current.column() == column_;
        // Scrolled out of the list's sight.
        state.offscreen = !list_->viewport()->rect().intersects(list_->visualRect(index_));
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableCellInterface && !headerRow_)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override {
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
// list's accessible name), described by its failure notice while one shows.
class ListAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ListAccessible(ListView* list) : QAccessibleWidget(list, QAccessible::Table) {}
    ~ListAccessible() override { forget(); }
    ListAccessible(const ListAccessible&) = delete;
    ListAccessible& operator=(const ListAccessible&) = delete;

    ListView* list() const { return static_cast<ListView*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    int childCount() const override { return columnCount() * (rowCount() + 1); }
    QAccessibleInterface* child(int index) const override {
        const int columns = columnCount();
        if (columns == 0 || index < 0 || index >= childCount()) return nullptr;
        return cell(index / columns - 1, index % columns);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* cell = dynamic_cast<const CellAccessible*>(child);
        if (cell == nullptr || cell->list() != list() || !cell->isValid()) return -1;
        return childIndex(list(), cell->row(), cell->columnIndex());
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint global(x, y);
        const QHeaderView* header = list()->header();
        const QPoint inHeader = header->viewport()->mapFromGlobal(global);
        if (header->isVisible() && header->viewport()->rect().contains(inHeader)) {
            const int column = header->logicalIndexAt(inHeader.x());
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
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool isColumnSelected(int /*column*/) const override { return false; }
    bool isRowSelected(int row) const override {
        return list()->selectionModel()->isRowSelected(row, {});
    }
    bool selectRow(int row) override {
        if (row < 0 || row >= rowCount()) return false;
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
    void modelChange(QAccessibleTableModelChangeEvent* /*event*/) override { forget(); }

private:
    // The cell's interface, made once and kept until the rows change.
    QAccessibleInterface* cell(int row, int column) const {
        const std::pair key(row, column);
        if (const auto found = cells_.find(key); found != cells_.end()) {
            QAccessibleInterface* known = QAccessible::accessibleInterface(found->second);
            const auto* kept = static_cast<CellAccessible*>(known);
            if (kept != nullptr && kept->isValid() && kept->row() == row) return known;
            if (known != nullptr) QAccessible::deleteAccessibleInterface(found->second);
            cells_.erase(found);
        }
        auto* made = new CellAccessible(list(), row, column);
        cells_.emplace(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    void forget() {
        for (const auto& [key, id] : cells_) QAccessible::deleteAccessibleInterface(id);
        cells_.clear();
    }

    mutable std::map<std::pair<int, int>, QAccessible::Id> cells_;
};

QList<QAccessibleInterface*> CellAccessible::columnHeaderCells() const {
    QAccessibleInterface* table = parent();
    if (table == nullptr || table->childCount() <= column_) return {};
    return {table->child(column_)};
}

// A window: a frame named by its title. The failure notices of its lists
// stand among its controls.
class WindowAccessible final : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override {
        return QAccessibleWidget::childCount() + static_cast<int>(notices().size());
    }
    QAccessibleInterface* child(int index) const override {
        const int own = QAccessibleWidget::childCount();
        if (index < own) return QAccessibleWidget::child(index);
        const std::vector<QLabel*> shown = notices();
        const auto i = static_cast<std::size_t>(index - own);
        return i < shown.size() ? interfaceOf(shown[i]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child != nullptr) {
            const std::vector<QLabel*> shown = notices();
            const auto found = std::find(shown.begin(), shown.end(), child->object());
            if (found != shown.end())
                return QAccessibleWidget::childCount() +
                       static_cast<int>(std::distance(shown.begin(), found));
        }
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    std::vector<QLabel*> notices() const {
        std::vector<QLabel*> found;
        for (const ListView* list : widget()->findChildren<ListView*>(Qt::FindDirectChildrenOnly)) {
            if (list->notice() != nullptr) found.push_back(list->notice());
        }
        return found;
    }
};

// The text of a failure notice as a label inside it: a screen reader reads a
// notification by the labels it holds.
class NoticeTextAccessible final : public QAccessibleInterface {
public:
    explicit NoticeTextAccessible(QLabel* notice) : notice_(notice) {}

    bool isValid() const override { return !notice_.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return notice_ ? notice_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return notice_ ? interfaceOf(notice_) : nullptr;
    }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && notice_ ? notice_->text() : QString();
    }
    void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}
    QRect rect() const override { return notice_ ? onScreen(notice_, notice_->rect()) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        state.invisible = notice_.isNull() || !notice_->isVisible();
        return state;
    }

private:
    QPointer<QLabel> notice_;
};

// A failure notice: a notification named by its text, among its window's
// controls. It is announced as it is shown (Qt tells the screen reader that
// it is showing).
class NoticeAccessible final : public QAccessibleWidget {
public:
    explicit NoticeAccessible(QLabel* notice)
        : QAccessibleWidget(notice, QAccessible::Notification) {}
    ~NoticeAccessible() override {
        if (textId_ != 0) QAccessible::deleteAccessibleInterface(textId_);
    }
    NoticeAccessible(const NoticeAccessible&) = delete;
    NoticeAccessible& operator=(const NoticeAccessible&) = delete;

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return label()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessibleInterface* parent() const override { return interfaceOf(label()->window()); }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? textChild() : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child == textChild() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return rect().contains(x, y) ? textChild() : nullptr;
    }

private:
    QLabel* label() const { return static_cast<QLabel*>(widget()); }
    QAccessibleInterface* textChild() const {
        if (textId_ == 0)
            textId_ = QAccessible::registerAccessibleInterface(new NoticeTextAccessible(label()));
        return QAccessible::accessibleInterface(textId_);
    }

    mutable QAccessible::Id textId_ = 0;
};

// The search window's page number: a label named "页数" whose text is the
// number, so the name says what the number counts.
class PageLabelAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PageLabelAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // QAccessibleTextInterface: a short read-only text with no selection.
    void selection(int /*selectionIndex*/, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int /*startOffset*/, int /*endOffset*/) override {}
    void removeSelection(int /*selectionIndex*/) override {}
    void setSelection(int /*selectionIndex*/, int /*startOffset*/, int /*endOffset*/) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int /*position*/) override {}
    QString text(int startOffset, int endOffset) const override {
        const QString all = shown();
        startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
        endOffset = std::clamp(endOffset, startOffset, static_cast<int>(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    QRect characterRect(int offset) const override {
        const QString all = shown();
        if (offset < 0 || offset >= all.size()) return {};
        const QFontMetrics metrics = label()->fontMetrics();
        const QRect area = label()->contentsRect();
        const int x = area.left() + metrics.horizontalAdvance(all.left(offset));
        const int y = area.top() + (area.height() - metrics.height()) / 2;
        return onScreen(label(),
                        QRect(x, y, metrics.horizontalAdvance(all.at(offset)), metrics.height()));
    }
    int offsetAtPoint(const QPoint& point) const override {
        for (int i = 0; i < characterCount(); ++i) {
            if (characterRect(i).contains(point)) return i;
        }
        return -1;
    }
    void scrollToSubstring(int /*startIndex*/, int /*endIndex*/) override {}
    QString attributes(int /*offset*/, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // Both interfaces name a text(): the accessible one by kind.
    using QAccessibleWidget::text;

private:
    QLabel* label() const { return static_cast<QLabel*>(widget()); }
    QString shown() const { return label()->text(); }
};

QAccessibleInterface* makeInterface(const QString& /*className*/, QObject* object) {
    // Asked once for each class of the object's, most derived first: the
    // object's own type decides.
    if (auto* list = qobject_cast<ListView*>(object)) return new ListAccessible(list);
    if (qobject_cast<MainWindow*>(object) != nullptr ||
        qobject_cast<SearchWindow*>(object) != nullptr)
        return new WindowAccessible(static_cast<QWidget*>(object));
    if (auto* label = qobject_cast<PageNumberLabel*>(object)) return new PageLabelAccessible(label);
    if (auto* label = qobject_cast<QLabel*>(object)) {
        if (const auto* list = qobject_cast<const ListView*>(label->parentWidget());
            list != nullptr && list->notice() == label)
            return new NoticeAccessible(label);
    }
    return nullptr;
}

}  // namespace

void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&makeInterface);
        return true;
    }();
    (void)installed;
}

void announceLabelText(QLabel* label, const QString& before) {
    if (!QAccessible::isActive() || label->text() == before) return;
    QAccessibleTextUpdateEvent event(label, 0, before, label->text());
    QAccessible::updateAccessibility(&event);
}

}  // namespace varnel::app
