// Any bytes given to the MOBI extractor give text or an error, never a crash, hang or unbounded
// allocation. The bytes are also decoded directly as one LZ77 record, so the decompressor gets
// inputs that no header has to let through first.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "extract/mobi/lz77.h"
#include "extract/mobi/mobi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    quorvel::extract::mobi::Mobi2Text(quorvel::extract::ByteReader(data, size));
  } catch (const quorvel::extract::ExtractFailure&) {
  }
  try {
    quorvel::extract::mobi::fromLZ77(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const quorvel::extract::ExtractFailure&) {
  }
  return 0;
}
