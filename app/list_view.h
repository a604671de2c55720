// The report-style list view of both windows, and the catalogue's ListSink on it.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTreeWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/input_hold.h"
#include "app/toolkit.h"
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

    // While a loader fills the list it lays out and repaints at most once a
    // frame, the first time one frame after the first row; events are still
    // dispatched after every row.
    void beginFill();
    void endFill();
    // Opens a frame when one is due: layout and painting run in the events
    // that follow until closeFrame().
    void openFrameIfDue();
    void closeFrame();

    // Each load on the list takes a new number; a load whose number is no
    // longer the newest has been overtaken and ends at its next event point.
    std::uint64_t beginLoad() { return ++loads_; }
    std::uint64_t newestLoad() const { return loads_; }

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
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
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
    int noticeBand_ = 0;
    std::uint64_t loads_ = 0;
    int fillDepth_ = 0;
    bool frameOpen_ = false;
    QElapsedTimer lastFrame_;
};

// How a sink tells the user that a page failed.
enum class FailureShown {
    kInList,      // a notice over the list (the main window shows no message box)
    kMessageBox,  // the message box, titled "提示"
};

// Lives on the handler's stack for one loader call, so it outlives any event
// that runs inside the load, including one that closes or destroys the window.
// While the page request waits, events run with the user's input held back and
// the wait cursor shows; both end with the request, at the loader's first
// call on the sink. A newer load on the same list ends this one quietly.
class ListViewSink final : public catalogue::ListSink {
public:
    // page: what is being loaded, as the failure notice names it ("排行榜第 3 页").
    // shows: the list's name for a screen reader once this load has cleared
    // it for the page; empty means the page's name.
    ListViewSink(ListView* list, QWidget* window, Text page = {},
                 FailureShown failureShown = FailureShown::kInList, Text shows = {});
    ~ListViewSink() override;
    ListViewSink(const ListViewSink&) = delete;
    ListViewSink& operator=(const ListViewSink&) = delete;

    bool isGone() const override;
    void clearRows() override;
    int appendRow() override;
    void setCell(int row, int column, const Text& text) override;
    void processEvents() override;
    void showMessage(const Text& text, const Text& title) override;
    bool waitForNetwork() override;
    void showFailure(const catalogue::LoadFailure& failure) override;

private:
    // The request has returned: the wait cursor goes, held input may run, and
    // the list starts filling.
    void requestOver();
    // A new row is filled off the model and put in before any event can see it.
    void flushPendingRow();
    // The list lays out and paints as usual again: before a message box, whose
    // event loop may run for as long as the user leaves it open.
    void endFill();
    bool overtaken() const;

    BusyCursor busy_;
    std::optional<InputHold::Scope> hold_;
    QPointer<ListView> list_;
    QPointer<QWidget> window_;
    Text page_;
    FailureShown failureShown_;
    Text shows_;
    std::uint64_t load_ = 0;
    bool filling_ = false;
    std::unique_ptr<QTreeWidgetItem> pending_;
    int pendingRow_ = -1;
};

}  // namespace varnel::app
