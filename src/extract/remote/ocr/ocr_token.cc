/*
 * Draws a random token, turns its digits back into the number requests carry, and compares two
 * such numbers. The limit kMaxOcrToken is kept at both ends, so adding the offset cannot overflow.
 */
#include "extract/remote/ocr/ocr_token.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstring>
#include <stdexcept>

namespace quorvel::extract::remote::ocr {

std::string NewOcrToken() {
  for (;;) {
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("RAND_bytes: no random bytes for the OCR token");
    std::uint64_t bits = 0;
    std::memcpy(&bits, bytes, sizeof bits);
    const auto value = static_cast<std::int64_t>(bits >> 1);
    if (value <= kMaxOcrToken) return std::to_string(value);
  }
}

std::optional<std::int64_t> KeyValidate(std::string_view token) {
  if (token.empty() || token.size() > 19) return std::nullopt;
  std::int64_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Tested before the multiplication, which therefore cannot pass the limit: were it 57, value 5
    // would accept digit 7 but not 8, as (57 - 8) / 10 is 4.
    if (value > (kMaxOcrToken - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value + OcrTokenOffset;
}

bool KeysMatch(std::int64_t expected, std::int64_t given) {
  return CRYPTO_memcmp(&expected, &given, sizeof expected) == 0;
}

}  // namespace quorvel::extract::remote::ocr
