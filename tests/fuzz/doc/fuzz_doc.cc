// Any bytes given to the Word binary extractor give text or an error, never a crash, hang or
// unbounded allocation. Compound files go through the whole extractor; anything else is taken as
// both the "WordDocument" and the table stream, so the piece-table walk gets inputs that no
// compound-file layer has to let through first.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "extract/doc/doc.h"
#include "extract/doc/piece_table.h"

// libgsf leaks parts of a broken compound-file directory (tests/lsan.supp names it). Its frames
// have no frame pointers, so only the slow unwinder gives the leak reports the stack that the
// suppression matches.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kOleSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  try {
    if (size >= 8 && std::memcmp(data, kOleSignature, 8) == 0) {
      quorvel::extract::doc::ConvertBytes(data, size);
      return 0;
    }
    const quorvel::extract::ByteReader streams(data, size);
    std::string text;
    quorvel::extract::doc::convertTextSub(streams, streams, text);
  } catch (const quorvel::extract::ExtractFailure&) {
  }
  return 0;
}
