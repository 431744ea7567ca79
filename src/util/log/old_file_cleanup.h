#pragma once
// Removal of old daily log files.
#include <chrono>
#include <string>

namespace quorvel::log::detail {

// Removes the files base + "." + eight digits, other than keep, last modified before cutoff.
void RemoveOldLogFiles(const std::string& base, const std::string& keep,
                       std::chrono::system_clock::time_point cutoff);

}  // namespace quorvel::log::detail
