// The demo catalogue site, runnable in-process (tests) or as varnel-demo-site.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace varnel::demo {

// The site's certificate and private key, PEM files, for https.
struct DemoTls {
    std::string certificateFile;
    std::string keyFile;
};

class DemoSite {
public:
    // Given `tls`, the site speaks https only. A reader going away mid-answer
    // then must not end the process: it ignores SIGPIPE from start() on.
    explicit DemoSite(std::string host = "127.0.0.1", std::optional<DemoTls> tls = std::nullopt);
    ~DemoSite();
    DemoSite(const DemoSite&) = delete;
    DemoSite& operator=(const DemoSite&) = delete;

    // Starts serving on its own thread; port 0 picks a free port. False on
    // failure, a certificate or key that cannot be used among them.
    bool start(int port = 0);
    void stop();
    int port() const;
    // "http://HOST:PORT/" ("https://..." with TLS), the base address used in
    // every link of the site.
    std::string base() const;
    // Makes the pages name `base` instead, for a site reached through
    // something in front of it (a relay of a benchmark). "" goes back.
    void setPublicBase(std::string base);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnel::demo
