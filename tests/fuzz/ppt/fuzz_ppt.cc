// Any bytes given to the PowerPoint binary extractor give text or an ExtractFailure, never a
// crash, hang or unbounded allocation. Compound files go through the whole extractor; anything
// else is taken as a bare "PowerPoint Document" stream, so the record walk gets inputs that no
// compound-file layer has to let through first.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "extract/ppt/ppt.h"
#include "extract/ppt/records.h"

// libgsf leaks parts of a broken compound-file directory (tests/lsan.supp names it). Its frames
// have no frame pointers, so only the slow unwinder gives the leak reports the stack that the
// suppression matches.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kOleSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  try {
    if (size >= 8 && std::memcmp(data, kOleSignature, 8) == 0)
      quorvel::extract::ppt::ConvertBytes(data, size);
    else
      quorvel::extract::ppt::walkRecords(quorvel::extract::ByteReader(data, size));
  } catch (const quorvel::extract::ExtractFailure&) {
  }
  return 0;
}
