#pragma once
// Strict base64 decoding (standard alphabet, padding required; line breaks and blanks allowed).
#include <string>
#include <string_view>

#include "util/base/error.h"

namespace quorvel::extract::mht {

Expected<std::string> DecodeBase64(std::string_view encoded);

}  // namespace quorvel::extract::mht
