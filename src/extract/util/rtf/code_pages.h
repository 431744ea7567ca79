#pragma once
// The 8-bit decodings of RTF escapes: the code pages that \ansicpg can name, and GB18030 for
// escapes written without a known code page.
#include <array>
#include <string>
#include <string_view>

namespace quorvel::extract::rtf {

// UTF-8 of each byte value in one single-byte code page (U+FFFD where the page has no character).
using CodePage = std::array<std::string, 256>;

// The code page named by an \ansicpg argument ("437", "1252", ...), or null for any other text.
const CodePage* FindCodePage(std::string_view argument);

// Decodes GB18030 bytes to UTF-8, appending to out; each byte that starts no valid sequence
// becomes U+FFFD. One decoder serves one conversion (it keeps its iconv handle open).
class Gb18030Decoder {
 public:
  Gb18030Decoder();
  ~Gb18030Decoder();
  Gb18030Decoder(const Gb18030Decoder&) = delete;
  Gb18030Decoder& operator=(const Gb18030Decoder&) = delete;
  void Decode(std::string_view bytes, std::string& out);

 private:
  void* cd_;  // iconv_t
};

}  // namespace quorvel::extract::rtf
