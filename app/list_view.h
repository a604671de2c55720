// The report-style list view of both windows: a view of the rows a load gave,
// with a notice (list_notice.h) for a page that failed or came in part.
#pragma once

#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <vector>

#include "app/list_notice.h"
#include "text/text.h"

namespace varnel::app {

class RowModel;

// How long a load goes before the list says that it loads: a site that
// answers at once flashes nothing, and a screen reader is not told of every
// quick page.
inline constexpr std::chrono::milliseconds kLoadingNoticeDelay{500};

struct ListColumn {
    const char* title;  // UTF-8 in the source
    int width;
};

class ListView : public QTreeView {
    Q_OBJECT
public:
    ListView(const std::vector<ListColumn>& columns, QWidget* parent);

    RowModel* rows() const { return rows_; }
    int rowCount() const;
    // "" for a row that does not exist.
    Text address(int row) const;
    // "" for an empty cell or one that does not exist.
    Text cellText(int row, int column) const;
    // The whole row, in the viewport; empty for a row that does not exist.
    QRect rowRect(int row) const;

    // 0-based index of the selected row, -1 when none is selected.
    int selectedRow() const;
    // Where a menu opened from the keyboard goes: under the selected row, at
    // the left edge of the part of the list the window shows.
    QPoint selectedRowMenuPosition() const;

    // A page is on its way into the list: it is busy for a screen reader from
    // now, and says `notice` once the load has taken `kLoadingNoticeDelay`.
    void beginLoad(const QString& notice);
    // The page's answer is in: the notice of its load goes, and its rows
    // come or it fails.
    void pageArrived();
    // The page is in, or failed, or its load has ended: the list is no longer busy.
    void endLoad();
    bool loading() const { return loading_; }
    // For tests that must see a quick load, or a slow one, whatever the machine.
    void setLoadingNoticeDelay(std::chrono::milliseconds delay);

    // The line saying that a page failed or came in part.
    void showNotice(const QString& text);
    void hideNotice();
    // Keeps `height` pixels between the rows and the list's bottom edge, out
    // of the viewport, for the notice; every row still scrolls into sight.
    void setBottomBand(int height);
    // Null until the first notice.
    QLabel* notice() const { return notice_.label(); }

signals:
    void rightButtonPressed();
    // The Menu key or Shift+F10, on the current row, now selected.
    void menuKeyPressed();
    // Enter on the current row, now selected, or a double-click on a row.
    void rowOpened();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // The tree view lays its viewport out under its header, filling the rest
    // of the list, each time its geometry changes: the band is kept here.
    void updateGeometries() override;

private:
    // A key acts on the row the user sees as current: it is selected first,
    // so what acts on the selection finds it. False without a current row.
    bool selectCurrentRow();

    void setLoading(bool loading);
    // The vertical scroll range for the viewport the band leaves.
    void fitScrollRange();

    RowModel* rows_;
    ListNotice notice_{this};
    int band_ = 0;
    bool banding_ = false;
    bool loading_ = false;
    QString loadingNotice_;
    QTimer loadingTimer_;
};

}  // namespace varnel::app
