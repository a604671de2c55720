// The program-wide state. It belongs to the process, not to a window: the
// search window is created afresh at each opening and must find the last
// keyword still here.
#pragma once

#include <cstdint>

#include "text/text.h"

namespace varnel::app {

struct ProgramState {
    // Ranking pages moved forward that can still be stepped back; wraps at 16 bits.
    std::int16_t backSteps = 0;
    // The ranking page the paging buttons last asked for.
    std::int32_t rankingPage = 0;
    // The keyword of the last search, UTF-8 (not code page 936), as the edit box held it.
    Text searchKeyword;
    // The result page the search window's paging works from.
    std::int32_t searchPage = 0;
};

// The one instance; all zero when the process starts.
extern ProgramState programState;

// Two's-complement wrap, without signed overflow.
std::int16_t wrapAdd(std::int16_t value, int delta);
std::int32_t wrapAdd(std::int32_t value, int delta);

// Registers, once, the clean-up that releases searchKeyword at process exit.
void registerExitCleanup();

}  // namespace varnel::app
