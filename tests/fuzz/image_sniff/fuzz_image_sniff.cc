// Any bytes are sniffed and their declared size read from the headers without reading past the
// end.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "service/preview/image_sniff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // libFuzzer's own buffer of exactly size bytes, so that ASan sees any read past them.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  using namespace quorvel::service::preview;
  for (const ImageType type : {SniffImageType(bytes), ImageType::kBmp, ImageType::kIco}) DeclaredPixels(type, bytes);
  return 0;
}
