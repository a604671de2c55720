// varnel-cli: diagnostics for maintainers.
#include <cstdio>
#include <cstring>

#include "commands.h"

namespace {

void usage() {
    std::fputs(
        "usage: varnel-cli fetch URL [--method N] [--post TEXT] [--cookie TEXT] [--header "
        "LINE]...\n"
        "                  [--no-redirect] [--proxy HOST:PORT] [--json]\n"
        "       varnel-cli rows ranking|latest|search SOURCE --site-base URL [--explain]\n",
        stderr);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        usage();
        return 2;
    }
    if (std::strcmp(argv[1], "fetch") == 0) return varnel::cli::runFetch(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "rows") == 0) return varnel::cli::runRows(argc - 2, argv + 2);
    usage();
    return 2;
}
