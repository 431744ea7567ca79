#pragma once
// The one UTF-8 encoder, on ICU's macros. Header-only and including nothing of ours, so that the
// tokenizer extension (a small loadable library) shares it without linking more. Anything that is
// no Unicode scalar value (a surrogate, a value past U+10FFFF) is written as U+FFFD.
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::extract::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

inline void AppendCodePoint(std::string& out, char32_t c) {
  if (c > 0x10FFFF || U_IS_SURROGATE(c)) c = kReplacement;
  char buf[U8_MAX_LENGTH];
  std::int32_t n = 0;
  U8_APPEND_UNSAFE(buf, n, static_cast<UChar32>(c));
  out.append(buf, static_cast<std::size_t>(n));
}

// UTF-16 text; an unpaired surrogate becomes U+FFFD.
inline void AppendUtf16(std::string& out, std::u16string_view units) {
  out.reserve(out.size() + units.size());
  std::size_t i = 0;
  while (i < units.size()) {
    UChar32 c = 0;
    U16_NEXT(units.data(), i, units.size(), c);
    AppendCodePoint(out, static_cast<char32_t>(c));
  }
}

inline std::string FromUtf16(std::u16string_view units) {
  std::string out;
  AppendUtf16(out, units);
  return out;
}

}  // namespace quorvel::extract::utf8
