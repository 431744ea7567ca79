#pragma once
// The token that proves to lensd that a request comes from the scoutd that started it. It
// travels as decimal digits on lensd's command line and, plus OcrTokenOffset, as the JSON number
// "keyvalidate" of every request; both ends keep the sum inside a signed 64-bit integer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "extract/remote/ocr/ocr_bean.h"

namespace quorvel::extract::remote::ocr {

// The largest token whose "keyvalidate" still fits a signed 64-bit integer.
inline constexpr std::int64_t kMaxOcrToken = INT64_MAX - OcrTokenOffset;

// 63 bits from the cryptographic random source (a draw above kMaxOcrToken, one in about 3e13, is
// drawn again), as decimal digits without leading zeros. Throws std::runtime_error when the
// source gives nothing: never a weaker token.
std::string NewOcrToken();

// The "keyvalidate" value of a token: its decimal value plus OcrTokenOffset. None unless the
// token is 1 to 19 decimal digits of a value up to kMaxOcrToken.
std::optional<std::int64_t> KeyValidate(std::string_view token);

// Whether a request's "keyvalidate" is the expected one, in a time that does not depend on where
// the two differ.
bool KeysMatch(std::int64_t expected, std::int64_t given);

}  // namespace quorvel::extract::remote::ocr
