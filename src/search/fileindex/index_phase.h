#pragma once
// The current phase of indexing, written by the coordinator and read as a whole by the
// index-status handler.
#include <string>
#include <string_view>

namespace quorvel::fileindex {

inline constexpr std::string_view kPhaseInit = "Init";                  // until the coordinator first acts
inline constexpr std::string_view kPhaseDocName = "IndexDocName";       // reconciling and walking
inline constexpr std::string_view kPhaseDocContent = "IndexDocContent"; // duplicates and content
inline constexpr std::string_view kPhaseDocDone = "IndexDocDone";       // between runs

std::string IndexPhase();
void SetIndexPhase(std::string_view phase);

}  // namespace quorvel::fileindex
