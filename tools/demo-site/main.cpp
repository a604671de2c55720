// varnel-demo-site: serves the demo catalogue until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/demo-site/demo_site.h"
#include "varnel_version.h"

namespace {

void usage(std::FILE* out = stderr) {
    std::fputs(
        "usage: varnel-demo-site [--port N] [--host ADDRESS]\n"
        "  --port N        port to listen on (default 8936, 0 picks a free one)\n"
        "  --host ADDRESS  address to listen on (default 127.0.0.1, loopback only)\n"
        "  --help          show this text\n"
        "  --version       show the version\n",
        out);
}

}  // namespace

int main(int argc, char* argv[]) {
    std::string host = "127.0.0.1";
    int port = 8936;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--port" || arg == "--host") && i + 1 < argc) {
            const char* value = argv[++i];
            if (arg == "--host") {
                host = value;
                continue;
            }
            char* end = nullptr;
            const long n = std::strtol(value, &end, 10);
            if (*value == '\0' || *end != '\0' || n < 0 || n > 65535) {
                std::fprintf(stderr, "varnel-demo-site: bad port '%s'\n", value);
                return 2;
            }
            port = int(n);
        } else if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("varnel-demo-site %s\n", varnel::kVersion);
            return 0;
        } else {
            usage();
            return 2;
        }
    }

    // Block the stop signals before the server threads start, so they all
    // inherit the mask and only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    varnel::demo::DemoSite site(host);
    if (!site.start(port)) {
        std::fprintf(stderr, "varnel-demo-site: cannot listen on %s port %d\n", host.c_str(), port);
        return 1;
    }
    std::printf("varnel-demo-site listening on %s\n", site.base().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    site.stop();
    return 0;
}
