#pragma once
// Decoders for the text encodings of the binary Office formats: UTF-16LE text, and the single-byte
// code pages of 8-bit text (Windows-1252 for Word, Latin-1 for PowerPoint).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::extract::doc {

// Appends UTF-16LE bytes to out as UTF-8. A leading byte-order mark is dropped; an unpaired
// surrogate becomes U+FFFD (which the clean-up drops) and a trailing odd byte is ignored, so the
// rest of the text is kept.
void AppendUtf16Le(std::string_view bytes, std::string& out);

// The UTF-8 form of every byte of a single-byte code page, built once with iconv; bytes the code
// page leaves undefined map to the empty string.
class SingleByteCharset {
 public:
  explicit SingleByteCharset(const char* iconv_name);
  std::string_view Utf8(std::uint8_t byte) const { return {utf8_[byte].bytes, utf8_[byte].len}; }

 private:
  struct Entry {
    char bytes[4] = {};
    std::uint8_t len = 0;
  };
  std::array<Entry, 256> utf8_{};
};

const SingleByteCharset& Windows1252();
const SingleByteCharset& Latin1();

}  // namespace quorvel::extract::doc
