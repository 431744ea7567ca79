#pragma once
// Whole seconds since the Unix epoch, as stored in the tables and written to the logs.
#include <chrono>
#include <cstdint>

namespace quorvel {

inline std::int64_t UnixSeconds(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace quorvel
