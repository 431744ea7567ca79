// Compound files go through the whole extractor; anything else is taken as a bare workbook
// stream, so the record reader gets inputs that no compound-file layer has to let through first.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "extract/util/text_result.h"
#include "extract/xlx/xlx.h"

// libgsf leaks directory entries of some damaged compound files (tests/lsan.supp names
// gsf_infile_msole_new). Without frame pointers in the system libraries, the fast unwinder stops
// the allocation stack inside GLib, before that frame, and the suppression could not match.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kOleSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  try {
    if (size >= 8 && std::memcmp(data, kOleSignature, 8) == 0)
      quorvel::extract::xlx::CovertBytes(data, size);
    else
      quorvel::extract::xlx::CovertStream(std::vector<std::uint8_t>(data, data + size));
  } catch (const quorvel::extract::ExtractFailure&) {
  }
  return 0;
}
