/*
 * Reads a high-water mark, so memory already freed still counts.
 */
#include "support/measure/peak_memory.h"

#include <sys/resource.h>

namespace quorvel::bench {

long SelfPeakKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace quorvel::bench
