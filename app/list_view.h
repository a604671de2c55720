// The report-style list view of both windows, and the catalogue's ListSink on it.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTreeWidget>
#include <memory>
#include <utility>
#include <vector>

#include "app/toolkit.h"
#include "catalogue/list_sink.h"
#include "text/text.h"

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

signals:
    void rightButtonPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int fillDepth_ = 0;
    bool frameOpen_ = false;
    QElapsedTimer lastFrame_;
};

// Lives on the handler's stack for one loader call, so it outlives any event
// that runs inside the load, including one that closes or destroys the window.
// The wait cursor shows from its creation until the loader's first call on
// it, which comes once the page request has returned.
class ListViewSink final : public catalogue::ListSink {
public:
    ListViewSink(ListView* list, QWidget* window);
    ~ListViewSink() override;
    ListViewSink(const ListViewSink&) = delete;
    ListViewSink& operator=(const ListViewSink&) = delete;

    bool isGone() const override;
    void clearRows() override;
    int appendRow() override;
    void setCell(int row, int column, const Text& text) override;
    void processEvents() override;
    void showMessage(const Text& text, const Text& title) override;

private:
    // A new row is filled off the model and put in before any event can see it.
    void flushPendingRow();

    BusyCursor busy_;
    QPointer<ListView> list_;
    QPointer<QWidget> window_;
    std::unique_ptr<QTreeWidgetItem> pending_;
    int pendingRow_ = -1;
};

}  // namespace varnel::app
