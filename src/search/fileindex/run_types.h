#pragma once
// Who asked for an index run, and the content status of a t_file row; the same values in every
// category store.
#include <cstdint>

namespace quorvel::fileindex {

// Values of CommonIndex's IndexType. Only whether it is 0 is ever tested; the other values tell
// who asked for the run.
inline constexpr std::int32_t IndexTypeIdle = 0;
inline constexpr std::int32_t IndexTypeManual = 1;       // the manual-index handler
inline constexpr std::int32_t IndexTypeInitialFull = 2;  // the full run after the start signal
inline constexpr std::int32_t IndexTypeScheduled = 3;    // weekly schedule and interval timer

// t_file.content_status. A NULL counts as ContentPending.
inline constexpr std::int64_t ContentPending = 0;
inline constexpr std::int64_t ContentDone = 1;      // text extracted (possibly empty, possibly partial)
inline constexpr std::int64_t ContentFailed = 2;    // extraction failed and returned no text
inline constexpr std::int64_t ContentMissing = 3;   // the file could not be examined
inline constexpr std::int64_t ContentNameOnly = 4;  // folders and types without content indexing

}  // namespace quorvel::fileindex
