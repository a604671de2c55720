// Runs varnel-cli as a process, as a maintainer would.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace varnel::test {

struct CliRun {
    int status;       // the exit code, -1 when it did not exit
    std::string out;  // what it printed (stderr too, when asked)
};

inline CliRun runCli(const std::string& args, bool withStderr = false) {
    const std::string command =
        std::string(VARNEL_CLI) + " " + args + (withStderr ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = popen(command.c_str(), "r");
    CliRun run{-1, {}};
    if (pipe == nullptr) return run;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace varnel::test
