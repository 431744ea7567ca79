#include "extract/doc/text_decode.h"

#include <iconv.h>
#include <unicode/ustring.h>

#include <stdexcept>
#include <vector>

namespace quorvel::extract::doc {

void AppendUtf16Le(std::string_view bytes, std::string& out) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                     static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
  std::size_t first = !units.empty() && units[0] == u'\uFEFF' ? 1 : 0;
  if (first >= units.size()) return;
  const UChar* src = reinterpret_cast<const UChar*>(units.data()) + first;
  const auto src_len = static_cast<int32_t>(units.size() - first);

  // Each UTF-16 unit needs at most three UTF-8 bytes (a surrogate pair needs four for two units).
  std::size_t base = out.size();
  out.resize(base + static_cast<std::size_t>(src_len) * 3);
  int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data() + base, static_cast<int32_t>(out.size() - base), &written, src,
                     src_len, 0xFFFD, nullptr, &status);
  out.resize(U_SUCCESS(status) ? base + static_cast<std::size_t>(written) : base);
}

SingleByteCharset::SingleByteCharset(const char* iconv_name) {
  iconv_t cd = iconv_open("UTF-8", iconv_name);
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error(std::string("iconv cannot convert from ") + iconv_name);
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    char* in_p = &in;
    std::size_t in_left = 1;
    Entry& e = utf8_[static_cast<std::size_t>(b)];
    char* out_p = e.bytes;
    std::size_t out_left = sizeof e.bytes;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in_p, &in_left, &out_p, &out_left) != static_cast<std::size_t>(-1))
      e.len = static_cast<std::uint8_t>(sizeof e.bytes - out_left);
  }
  iconv_close(cd);
}

const SingleByteCharset& Windows1252() {
  static const SingleByteCharset charset("CP1252");
  return charset;
}

const SingleByteCharset& Latin1() {
  static const SingleByteCharset charset("ISO-8859-1");
  return charset;
}

}  // namespace quorvel::extract::doc
