// What both start-up probes print: milliseconds since the launcher's clock
// reading (passed in as nanoseconds since the epoch) and the resident memory.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace startup {

inline long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

inline void report(const char* launchNs, int rows) {
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const double ms = static_cast<double>(now - std::atoll(launchNs)) / 1e6;
    std::printf("elapsed_ms %.1f\nvmrss_kb %ld\nrows %d\n", ms, residentKilobytes(), rows);
    std::fflush(stdout);
}

}  // namespace startup
