/*
 * Decodes UTF-16LE in two steps: bytes to code units, then units to UTF-8.
 */
#include "extract/doc/text_decode.h"

#include <cstdint>

#include "extract/util/utf8/append.h"

namespace quorvel::extract::doc {

void AppendUtf16Le(std::string_view bytes, std::string& out) {
  std::u16string units(bytes.size() / 2, u'\0');
  // The unsigned casts stop a byte such as 0xE9 from sign-extending where char is signed.
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                     static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
  const std::size_t first = !units.empty() && units[0] == u'\uFEFF' ? 1 : 0;
  utf8::AppendUtf16(out, std::u16string_view(units).substr(first));
}

}  // namespace quorvel::extract::doc
