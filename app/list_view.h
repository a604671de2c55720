// The report-style list view of both windows, and the catalogue's ListSink on it.
#pragma once

#include <QPointer>
#include <QTreeWidget>
#include <functional>
#include <vector>

#include "catalogue/list_sink.h"
#include "text/text.h"

class QLabel;

namespace varnel::app {

struct ListColumn {
    const char* title;  // UTF-8 in the source
    int width;
};

class ListView : public QTreeWidget {
    Q_OBJECT
public:
    ListView(const std::vector<ListColumn>& columns, QWidget* parent);

    // 0-based index of the selected row, -1 when none is selected.
    int selectedRow() const;
    // Where a menu opened from the keyboard goes: under the selected row, at
    // the left edge of the part of the list the window shows.
    QPoint selectedRowMenuPosition() const;
    // "" for an empty cell or a row that does not exist.
    Text cellText(int row, int column) const;

    // A line saying that a page failed or came in part: over the middle of an
    // empty list, or in a band along the bottom of one with rows, which the
    // rows make room for. The list's place stays as it is. A screen reader
    // announces it as it appears, and reads it as the list's description.
    void showNotice(const QString& text);
    void hideNotice();
    // Null until the first notice.
    QLabel* notice() const { return notice_; }

signals:
    void rightButtonPressed();
    // The Menu key or Shift+F10.
    void menuKeyPressed();
    // Enter on the selected row, or a double-click on a row.
    void rowOpened();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;
    // A screen reader is told of the cell and row by their place among the
    // columns it is shown (app/accessibility.h), not among all of them.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    void placeNotice();
    // Keeps this much room under the rows, out of the viewport, for the notice.
    void setNoticeBand(int height);

    QLabel* notice_ = nullptr;
    bool noticeShown_ = false;
    bool placingNotice_ = false;
    int noticeBand_ = 0;
};

// How a sink tells the user that a page failed.
enum class FailureShown {
    kInList,      // a notice over the list (the main window shows no message box)
    kMessageBox,  // the message box, titled "提示"
};

// The catalogue's ListSink on a window's list, for one load after another.
class ListViewSink final : public catalogue::ListSink {
public:
    ListViewSink(ListView* list, QWidget* window,
                 FailureShown failureShown = FailureShown::kInList);

    // A load begins. page: what is being loaded, as the failure notice names
    // it ("排行榜第 3 页"); shows: the list's name for a screen reader once
    // the load has cleared it for the page, empty meaning the page's name.
    void begin(Text page, Text shows = {});
    // Runs `then` once the message boxes this load raised are closed: at once
    // when none is open.
    void afterMessages(std::function<void()> then);
    // Forgets what was to run after the messages: the window has closed.
    void dropPending() { afterMessages_ = nullptr; }

    void clearRows() override;
    void appendRows(std::vector<catalogue::Row> rows) override;
    void showMessage(const Text& text, const Text& title) override;
    void showFailure(const catalogue::LoadFailure& failure) override;

private:
    void messageClosed();

    QPointer<ListView> list_;
    QPointer<QWidget> window_;
    FailureShown failureShown_;
    Text page_;
    Text shows_;
    int openMessages_ = 0;
    std::function<void()> afterMessages_;
};

}  // namespace varnel::app
