// The demo catalogue site, runnable in-process (tests) or as varnel-demo-site.
#pragma once

#include <memory>
#include <string>

namespace varnel::demo {

class DemoSite {
public:
    explicit DemoSite(std::string host = "127.0.0.1");
    ~DemoSite();
    DemoSite(const DemoSite&) = delete;
    DemoSite& operator=(const DemoSite&) = delete;

    // Starts serving on its own thread; port 0 picks a free port. False on failure.
    bool start(int port = 0);
    void stop();
    int port() const;
    // "http://HOST:PORT/", the base address used in every link of the site.
    std::string base() const;
    // Makes the pages name `base` instead, for a site reached through
    // something in front of it (a relay of a benchmark). "" goes back.
    void setPublicBase(std::string base);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnel::demo
