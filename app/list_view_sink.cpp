#include "app/list_view_sink.h"

#include <utility>

#include "app/desktop.h"
#include "app/failure_text.h"
#include "app/list_view.h"
#include "app/row_model.h"
#include "app/widget_text.h"
#include "catalogue/loaders.h"

namespace varnel::app {

ListViewSink::ListViewSink(ListView* list, QWidget* window, Desktop& desktop,
                           FailureShown failureShown)
    : list_(list), window_(window), desktop_(desktop), failureShown_(failureShown) {}

void ListViewSink::begin(Text page, Text shows) {
    page_ = std::move(page);
    shows_ = std::move(shows);
    if (!list_) return;
    // The notice spoke of the page asked for before.
    list_->hideNotice();
    list_->beginLoad(toQString(loadingText(page_)));
}

void ListViewSink::end() {
    if (list_) list_->endLoad();
}

void ListViewSink::arrived() {
    if (list_) list_->pageArrived();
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
    arrived();
    const Text text = failureText(failure, page_);
    if (failureShown_ == FailureShown::kMessageBox) {
        showMessage(text, catalogue::kNoticeTitle);
    } else {
        list_->showNotice(toQString(text));
    }
}

void ListViewSink::clearRows() {
    if (!list_) return;
    arrived();
    list_->rows()->clear();
    list_->hideNotice();
    // The list shows this page now, whether its rows come or it failed.
    const Text& name = shows_.empty() ? page_ : shows_;
    if (!name.empty() && list_->accessibleName() != toQString(name))
        list_->setAccessibleName(toQString(name));
}

void ListViewSink::appendRows(std::vector<catalogue::Row> rows) {
    if (!list_) return;
    arrived();
    // One insertion for the batch: the view lays out and paints once for it.
    list_->rows()->appendRows(rows);
}

void ListViewSink::showMessage(const Text& text, const Text& title) {
    arrived();
    ++openMessages_;
    // The box belongs to the window whose load raised it.
    desktop_.showMessageBox(window_, text, title, lifetime_.guard([this] { messageClosed(); }));
}

}  // namespace varnel::app
