#pragma once
// Conversion to UTF-8 with glibc's iconv, output grown as needed.
#include <string>
#include <string_view>

#include "util/common/error.h"

namespace quorvel::extract::encode {

enum class OnInvalid {
  kStop,     // an invalid or incomplete sequence ends the conversion (Converted::complete = false)
  kReplace,  // each invalid byte becomes U+FFFD and the conversion goes on
};

struct Converted {
  std::string text;
  bool complete = true;
};

// Converts bytes in the iconv character set `from` to UTF-8. An error only when iconv cannot open
// the conversion.
Expected<Converted> IconvToUtf8(std::string_view bytes, const std::string& from, OnInvalid mode);

}  // namespace quorvel::extract::encode
