/*
 * Trims the heap and, if debug logging is on, reports the allocator's own figures beside the
 * resident size that the kernel gives.
 */
#include "extract/convert/memory_release.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#include "util/log/log.h"

namespace quorvel::extract::convert {
namespace {

// Gives 0 when statm cannot be read or parsed.
std::size_t ResidentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "re");
  if (f == nullptr) return 0;
  unsigned long size = 0, resident = 0;
  const int got = std::fscanf(f, "%lu %lu", &size, &resident);
  std::fclose(f);
  if (got != 2) return 0;
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

MemoryStats ReadMemoryStats() {
  const struct mallinfo2 info = ::mallinfo2();
  MemoryStats stats;
  // Blocks that malloc maps directly lie outside the arena, so hblkhd is added to both sums.
  stats.in_use = info.uordblks + info.hblkhd;
  stats.heap = info.arena + info.hblkhd;
  stats.resident = ResidentBytes();
  return stats;
}

void ReleaseFreedMemory() {
  ::malloc_trim(0);
  if (!log::Enabled(log::Level::Debug)) return;
  const MemoryStats s = ReadMemoryStats();
  LOGD("Alloc:", s.in_use, " TotalAlloc :", s.heap, " Sys:", s.resident);
}

}  // namespace quorvel::extract::convert
