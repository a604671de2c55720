// varnel-cli: diagnostics for maintainers.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "varnel_version.h"

namespace {

// Prints to stdout for --help and to stderr for a usage error.
void usage(std::FILE* out) {
    std::fputs(
        "usage: varnel-cli fetch URL [--method N] [--post TEXT] [--keyword TEXT]\n"
        "                  [--cookie TEXT] [--header LINE]... [--no-redirect]\n"
        "                  [--proxy HOST:PORT] [--json]\n"
        "       varnel-cli rows ranking|latest|search SOURCE --site-base URL [--explain]\n"
        "       varnel-cli --help | --version\n",
        out);
}

}  // namespace

// Dispatches on the first argument; a missing or unknown one prints usage and exits with 2, the
// same code the subcommands use for bad arguments.
int main(int argc, char* argv[]) {
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    // Hands the subcommand only the arguments after its own name, skipping the program name and
    // the word itself.
    if (std::strcmp(argv[1], "fetch") == 0) return varnel::cli::runFetch(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "rows") == 0) return varnel::cli::runRows(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        usage(stdout);
        std::puts("See varnel-cli(1) for the options.");
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("varnel-cli %s\n", varnel::kVersion);
        return 0;
    }
    usage(stderr);
    return 2;
}
