// What the windows load their lists through: the site's address rules, the
// client that makes requests without waiting, and what every request keeps
// to. A load never waits: its request goes out, and once the answer is in,
// its rows reach the list a slice at a time, the loop going on between slices.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "catalogue/list_sink.h"
#include "catalogue/loaders.h"
#include "catalogue/site.h"
#include "web/event_loop.h"
#include "web/page_client.h"

namespace varnel::catalogue {

// One page on its way into a list. Destroying it ends it at once: its
// request is cancelled, nothing more reaches the list and `done` never runs.
// It may be destroyed from `done` or from outside its own calls, never from
// inside one of the list's calls it makes (the cut goes on after those).
class ListLoad {
public:
    ~ListLoad();
    ListLoad(const ListLoad&) = delete;
    ListLoad& operator=(const ListLoad&) = delete;

private:
    friend class Catalogue;
    ListLoad(web::PageClient& client, web::EventLoop& loop, const Site& site, ListPage page,
             ListSink& list, std::function<void()> done);
    void answered(web::FetchResult result);
    void cutNext();

    web::PageClient& client_;
    web::EventLoop& loop_;
    const Site& site_;
    ListPage page_;
    ListSink& list_;
    std::function<void()> done_;
    web::PageClient::RequestId request_ = 0;
    Answer answer_;
    std::optional<RowCut> cut_;
    // The next slice, posted to the loop, is cut only while this lives.
    web::Lifetime lifetime_;
};

class Catalogue {
public:
    // The client and its loop must outlive the catalogue and its loads.
    Catalogue(Site site, web::PageClient& client, web::EventLoop& loop, FetchPolicy policy = {});

    const Site& site() const { return site_; }

    // Starts loading `page` into `list`, which must outlive the load. `done`
    // runs once, on a later turn of the loop, when the list shows what the
    // page brought or says why it brought nothing.
    std::unique_ptr<ListLoad> load(ListPage page, ListSink& list, std::function<void()> done);

private:
    Site site_;
    web::PageClient& client_;
    web::EventLoop& loop_;
    FetchPolicy policy_;
};

// How long one slice of cutting keeps the loop, at most about: rows are
// matched one by one until it is spent. Half a frame at 60 Hz, so a slice and
// the paint after it fit in one frame, and a long page needs few paints.
inline constexpr std::chrono::microseconds kSliceBudget{8000};

}  // namespace varnel::catalogue
