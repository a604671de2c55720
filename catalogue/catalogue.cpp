/*
 * Sends a list page's request without waiting and, once the answer is in, feeds its rows to the
 * list in slices, handing the event loop a turn between them. Catalogue::load applies the policy's
 * limits and certificate file to the request, builds the ListLoad, and starts the request with a
 * callback that holds a raw pointer to it. The answer becomes an Answer that a RowCut cuts from,
 * and `done` runs after the last slice. The destructor cancels the request, and the callback's raw
 * pointer depends on that.
 */
#include "catalogue/catalogue.h"

#include <utility>

namespace varnel::catalogue {

ListLoad::ListLoad(web::PageClient& client, web::EventLoop& loop, const Site& site, ListPage page,
                   ListSink& list, std::function<void()> done)
    : client_(client),
      loop_(loop),
      site_(site),
      page_(std::move(page)),
      list_(list),
      done_(std::move(done)) {}

ListLoad::~ListLoad() { client_.cancel(request_); }

void ListLoad::answered(web::FetchResult result) {
    answer_ = answerFor(std::move(result), page_.request.url);
    // RowCut keeps a reference to answer_, so answer_ is assigned first and must stay in this load
    // for as long as the cut lives.
    cut_.emplace(answer_, site_, page_.layout, page_.whenEmpty, list_);
    cutNext();
}

void ListLoad::cutNext() {
    // True while rows remain; false once the page is listed or told as failed.
    if (cut_->cutSlice(kSliceBudget)) {
        // The loop takes its turn before the next slice: painting, input, timers.
        loop_.post(lifetime_.guard([this] { cutNext(); }));
        return;
    }
    // Last: the caller may destroy this load as it hears of its end.
    if (done_) std::exchange(done_, nullptr)();
}

Catalogue::Catalogue(Site site, web::PageClient& client, web::EventLoop& loop, FetchPolicy policy)
    : site_(std::move(site)), client_(client), loop_(loop), policy_(std::move(policy)) {}

std::unique_ptr<ListLoad> Catalogue::load(ListPage page, ListSink& list,
                                          std::function<void()> done) {
    // The catalogue's policy replaces any limits or certificate file the page's request came with.
    page.request.limits = policy_.limits;
    page.request.caFile = policy_.caFile;
    std::unique_ptr<ListLoad> load(
        new ListLoad(client_, loop_, site_, std::move(page), list, std::move(done)));
    // The callback captures the object, not the unique_ptr, so handing the pointer to the caller
    // leaves it valid until the load is destroyed.
    ListLoad* self = load.get();
    self->request_ = client_.start(self->page_.request,
                                   [self](web::FetchResult result, const web::FetchRequest&) {
                                       self->answered(std::move(result));
                                   });
    return load;
}

}  // namespace varnel::catalogue
