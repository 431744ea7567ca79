// Any bytes given to the CHM extractor give text, an error or a failure, never a crash or hang
// of the caller: CHMLib runs in the isolated child, whose death or overrun only fails the
// extraction. Coverage of CHMLib itself is not seen here (it runs in the child); this exercises
// the isolation, the frame protocol and the parent's text handling.
#include <cstddef>
#include <cstdint>

#include "extract/chm/chm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvel::extract::isolate::ChildLimits limits;
  limits.cpu_seconds = 2;
  limits.wall = std::chrono::milliseconds(4000);
  try {
    quorvel::extract::chm::ConvertBytes(data, size, limits);
  } catch (const quorvel::extract::ExtractFailure&) {
  }
  return 0;
}
