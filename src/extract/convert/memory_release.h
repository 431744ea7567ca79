#pragma once
// Single extractions can allocate hundreds of megabytes, and gleand lives as long as scoutd: after
// each one the allocator's free memory goes back to the operating system.
#include <cstddef>

namespace quorvel::extract::convert {

struct MemoryStats {
  std::size_t in_use = 0;    // bytes handed out by the allocator
  std::size_t heap = 0;      // bytes the allocator holds, in use or free
  std::size_t resident = 0;  // bytes of the process resident in memory
};

MemoryStats ReadMemoryStats();

// Returns the allocator's free memory to the system, then logs the statistics at debug level.
void ReleaseFreedMemory();

}  // namespace quorvel::extract::convert
