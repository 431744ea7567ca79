#include "reply_memory.h"

#include <malloc.h>

namespace quorvel::gleand {

void KeepReplyMemoryBetweenRequests() {
  // Blocks up to 4 MiB (a text at the limit and its reply) come from the arenas, not from mmap,
  // and an arena gives its free top back only past 8 MiB.
  ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 8 << 20);
}

}  // namespace quorvel::gleand
