#pragma once
// Who asked for an index run.
#include <cstdint>

namespace quorvel::fileindex {

// Values of CommonIndex's IndexType. Only whether it is 0 is ever tested; the other values tell
// who asked for the run.
inline constexpr std::int32_t IndexTypeIdle = 0;
inline constexpr std::int32_t IndexTypeManual = 1;       // the manual-index handler
inline constexpr std::int32_t IndexTypeInitialFull = 2;  // the full run after the start signal
inline constexpr std::int32_t IndexTypeScheduled = 3;    // weekly schedule and interval timer

}  // namespace quorvel::fileindex
