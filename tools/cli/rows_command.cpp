#include <cstdio>

#include "commands.h"

namespace varnel::cli {
int runRows(int, char*[]) {
    std::fputs("rows: not built yet\n", stderr);
    return 2;
}
}  // namespace varnel::cli
