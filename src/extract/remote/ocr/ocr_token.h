#pragma once
// The token that proves to lensd that a request comes from the scoutd that started it.
#include <cstdint>
#include <string>

namespace quorvel::extract::remote::ocr {

// Six characters, each a digit from "1" to "9", drawn from the kernel's random source.
std::string NewOcrToken();

// The "keyvalidate" value of a request: the token's decimal value plus OcrTokenOffset.
std::int64_t KeyValidate(const std::string& token);

}  // namespace quorvel::extract::remote::ocr
