/*
 * Gives tests their input in other character sets through a single iconv call, and throws on
 * failure so that no test runs on half-converted bytes.
 */
#pragma once
// Test helper: UTF-8 text re-encoded in another character set with iconv.
#include <iconv.h>

#include <stdexcept>
#include <string>

namespace quorvel::extract::testing {

inline std::string FromUtf8(const std::string& utf8, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
  // Sized generously because a full buffer would make the only iconv call fail.
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  std::size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) throw std::runtime_error("iconv");
  out.resize(out.size() - dst_left);
  return out;
}

}  // namespace quorvel::extract::testing
