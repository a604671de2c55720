#include <cstdio>

#include "commands.h"

namespace varnel::cli {
int runFetch(int, char*[]) {
    std::fputs("fetch: not built yet\n", stderr);
    return 2;
}
}  // namespace varnel::cli
