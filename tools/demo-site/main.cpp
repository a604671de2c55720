// varnel-demo-site: serves the demo catalogue until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "tools/demo-site/demo_site.h"
#include "varnel_version.h"

namespace {

// Writes to stderr for usage errors, and to stdout when --help asks for it.
void usage(std::FILE* out = stderr) {
    std::fputs(
        "usage: varnel-demo-site [--port N] [--host ADDRESS] [--tls-cert FILE --tls-key FILE]\n"
        "  --port N        port to listen on (default 8936, 0 picks a free one)\n"
        "  --host ADDRESS  address to listen on (default 127.0.0.1, loopback only)\n"
        "  --tls-cert FILE, --tls-key FILE\n"
        "                  serve https with this certificate and private key (PEM)\n"
        "  --help          show this text\n"
        "  --version       show the version\n",
        out);
}

}  // namespace

int main(int argc, char* argv[]) {
    std::string host = "127.0.0.1";
    int port = 8936;
    varnel::demo::DemoTls tls;
    // An option that needs a value but comes last fails the i + 1 < argc tests and falls through
    // to the usage error, exit status 2.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // https: the certificate and key, given together.
        if ((arg == "--tls-cert" || arg == "--tls-key") && i + 1 < argc) {
            (arg == "--tls-cert" ? tls.certificateFile : tls.keyFile) = argv[++i];
            continue;
        }
        if ((arg == "--port" || arg == "--host") && i + 1 < argc) {
            const char* value = argv[++i];
            if (arg == "--host") {
                host = value;
                continue;
            }
            char* end = nullptr;
            const long n = std::strtol(value, &end, 10);
            // strtol leaves end on the first unused character, so 80x or an empty value is
            // rejected. 0 is accepted and asks start() for a free port.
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

    if (tls.certificateFile.empty() != tls.keyFile.empty()) {
        std::fputs("varnel-demo-site: --tls-cert and --tls-key go together\n", stderr);
        return 2;
    }
    std::optional<varnel::demo::DemoTls> secure;
    // The site gets TLS only with both files; with neither it serves plain http.
    if (!tls.certificateFile.empty()) secure = tls;

    varnel::demo::DemoSite site(host, secure);
    if (!site.start(port)) {
        // start() also returns false for an unusable certificate or key, hence the extra wording
        // when TLS was asked for.
        std::fprintf(stderr, "varnel-demo-site: cannot listen on %s port %d%s\n", host.c_str(),
                     port, secure ? " (or cannot use the certificate and key)" : "");
        return 1;
    }
    // base() reports the bound port, so with --port 0 this line shows the port actually chosen.
    std::printf("varnel-demo-site listening on %s\n", site.base().c_str());
    // Flushed so a process reading stdout through a pipe sees the line while this one waits in
    // sigwait.
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    // stop() joins the server thread before main returns.
    site.stop();
    return 0;
}
