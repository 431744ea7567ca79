// Any bytes given to the in-memory entry point end in text or a failure, never a crash or hang.
#include <cstddef>
#include <cstdint>

#include "extract/epub/epub.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    quorvel::extract::epub::ConvertEpubBytes(data, size);
  } catch (const quorvel::extract::ExtractFailure&) {
  }
  return 0;
}
