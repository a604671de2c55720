// The windows' one way to the site: a page client on Qt's loop, and the
// catalogue over it that the windows load their lists through.
#pragma once

#include "app/qt_event_loop.h"
#include "catalogue/catalogue.h"
#include "text/text.h"
#include "web/page_client.h"

namespace varnel::app {

class SiteLink {
public:
    // siteBase: scheme, host and trailing "/", as every address starts.
    explicit SiteLink(Text siteBase, catalogue::FetchPolicy policy = {})
        : catalogue_(catalogue::Site(std::move(siteBase)), client_, loop_, std::move(policy)) {}

    catalogue::Catalogue& catalogue() { return catalogue_; }
    web::PageClient& client() { return client_; }

private:
    QtEventLoop loop_;
    web::PageClient client_{loop_};
    catalogue::Catalogue catalogue_;
};

}  // namespace varnel::app
