/*
 * Serves cells from one flat byte string: fields are appended end to end and ends_ holds each
 * field's cumulative end offset, with k fields a row (titles plus one for the address). Display
 * text is converted to QString only when the view asks for it.
 */
#include "app/row_model.h"

#include <utility>

#include "app/widget_text.h"

namespace varnel::app {

RowModel::RowModel(QStringList titles, QObject* parent)
    : QAbstractTableModel(parent), titles_(std::move(titles)) {}

int RowModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // ends_ only ever grows by whole rows, so its length divided by the fields per row is the
    // exact row count.
    return static_cast<int>(ends_.size()) / fieldsPerRow();
}

int RowModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant RowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    // Converted when asked for: the view asks only for the rows it paints.
    if (role == Qt::DisplayRole) return toQString(Text(field(index.row(), index.column() + 1)));
    if (role == kAddressRole) return toQString(Text(field(index.row(), 0)));
    return {};
}

QVariant RowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= titles_.size())
        return {};
    return titles_.at(section);
}

Text RowModel::address(int row) const { return Text(field(row, 0)); }

Text RowModel::cellText(int row, int column) const {
    if (column < 0 || column >= columnCount()) return {};
    return Text(field(row, column + 1));
}

std::string_view RowModel::field(int row, int field) const {
    if (row < 0 || row >= rowCount()) return {};
    const std::size_t at =
        static_cast<std::size_t>(row) * static_cast<std::size_t>(fieldsPerRow()) +
        static_cast<std::size_t>(field);
    // With two titles, k is 3: row 1 field 2 is index 5, the slice from ends_[4] to ends_[5];
    // index 0 starts at offset 0.
    const std::uint32_t begin = at == 0 ? 0 : ends_[at - 1];
    return std::string_view(text_).substr(begin, ends_[at] - begin);
}

void RowModel::clear() {
    if (ends_.empty()) return;
    beginResetModel();
    // Swapping with empty containers frees their capacity, which clear() alone would keep.
    std::string().swap(text_);
    std::vector<std::uint32_t>().swap(ends_);
    endResetModel();
}

void RowModel::appendRows(const std::vector<catalogue::Row>& rows) {
    if (rows.empty()) return;
    const int first = rowCount();
    const auto fields = static_cast<std::size_t>(fieldsPerRow());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    // Each row adds exactly k ends whatever its size, which keeps the row count and the offsets
    // aligned.
    ends_.reserve(ends_.size() + rows.size() * fields);
    for (const catalogue::Row& row : rows) {
        for (std::size_t f = 0; f < fields; ++f) {
            // A field the row lacks appends nothing but still records an end, so it reads as
            // empty; fields past k are never read.
            if (f < row.size()) text_ += row[f];
            ends_.push_back(static_cast<std::uint32_t>(text_.size()));
        }
    }
    endInsertRows();
}

}  // namespace varnel::app
