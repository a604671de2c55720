/*
 * Defines the one process-wide state object and the wrapping adds for its counters, done in
 * unsigned types so a signed overflow never occurs, plus an exit hook that frees the stored
 * keyword's memory.
 */
#include "app/program_state.h"

#include <cstdlib>

namespace varnel::app {

ProgramState programState;

std::int16_t wrapAdd(std::int16_t value, int delta) {
    const auto sum = static_cast<std::uint16_t>(static_cast<std::uint16_t>(value) +
                                                static_cast<std::uint16_t>(delta));
    return static_cast<std::int16_t>(sum);
}

std::int32_t wrapAdd(std::int32_t value, int delta) {
    const auto sum = static_cast<std::uint32_t>(value) + static_cast<std::uint32_t>(delta);
    return static_cast<std::int32_t>(sum);
}

namespace {
void releaseSearchKeyword() {
    programState.searchKeyword.clear();
    programState.searchKeyword.shrink_to_fit();
}
}  // namespace

void registerExitCleanup() {
    // The function-local static runs std::atexit once, however often this is called.
    static const bool registered = std::atexit(releaseSearchKeyword) == 0;
    (void)registered;
}

}  // namespace varnel::app
