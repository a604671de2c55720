// The catalogue's ListSink on a window's list.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/list_view.h"
#include "catalogue/list_sink.h"
#include "text/text.h"
#include "web/event_loop.h"

namespace varnel::app {

class Desktop;

// How a sink tells the user that a page failed.
enum class FailureShown {
    kInList,      // a notice over the list (the main window shows no message box)
    kMessageBox,  // the message box, titled "提示"
};

// The catalogue's ListSink on a window's list, for one load after another.
class ListViewSink final : public catalogue::ListSink {
public:
    // Message boxes go over `window` through `desktop`, which must outlive the sink.
    ListViewSink(ListView* list, QWidget* window, Desktop& desktop,
                 FailureShown failureShown = FailureShown::kInList);

    // A load begins. page: what is being loaded, as the notices name it
    // ("排行榜第 3 页"); shows: the list's name for a screen reader once the
    // load has cleared it for the page, empty meaning the page's name.
    void begin(Text page, Text shows = {});
    // The load is over: its page is in, or failed, or the load was ended.
    void end();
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
    // The first word of the page has come: the list stops saying that it loads.
    void arrived();

    // Widgets the sink points to without owning them: tracked, since Qt may delete them.
    QPointer<ListView> list_;
    QPointer<QWidget> window_;
    Desktop& desktop_;
    FailureShown failureShown_;
    Text page_;
    Text shows_;
    int openMessages_ = 0;
    std::function<void()> afterMessages_;
    // A message box answered once this sink has gone (with its window) is let be.
    web::Lifetime lifetime_;
};

}  // namespace varnel::app
