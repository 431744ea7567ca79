// Any bytes given to the MHT extractor give text or an error, never a crash or hang.
#include <cstddef>
#include <cstdint>

#include "extract/mht/mht.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    quorvel::extract::mht::ConvertBytes(data, size);
  } catch (const quorvel::extract::ExtractFailure&) {
  }
  return 0;
}
