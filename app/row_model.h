// A list's rows as the loaders give them: the novel's address, then the
// cells the list shows, all code-page-936 text.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <cstdint>
#include <string_view>
#include <vector>

#include "catalogue/list_sink.h"
#include "text/text.h"

namespace varnel::app {

class RowModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // The row's address, as a QString, under this role of any of its cells.
    static constexpr int kAddressRole = Qt::UserRole + 1;

    // One column per title.
    explicit RowModel(QStringList titles, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // "" for a row that does not exist.
    Text address(int row) const;
    // Shown column `column`; "" for a cell that does not exist.
    Text cellText(int row, int column) const;

    void clear();
    // Appends the batch after the last row: one insertion for the view.
    // Cells a row lacks are empty; cells past the columns are dropped.
    void appendRows(const std::vector<catalogue::Row>& rows);

private:
    // Field 0 of a row is its address, fields 1.. its shown cells.
    std::string_view field(int row, int field) const;
    int fieldsPerRow() const { return static_cast<int>(titles_.size()) + 1; }

    QStringList titles_;
    // Every field of every row end to end, and where each field ends: a
    // 1,700-row page costs its text and four bytes a field.
    std::string text_;
    std::vector<std::uint32_t> ends_;
};

}  // namespace varnel::app
