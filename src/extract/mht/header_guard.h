#pragma once
// gmime checks every parameter of a Content-Type or Content-Disposition field against all before
// it, so one field with tens of thousands of parameters takes minutes to parse. Real fields are a
// few hundred bytes; this cuts those fields to a length that keeps every real one whole, before
// gmime sees the message.
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::extract::mht {

inline constexpr std::size_t kMaxParameterFieldBytes = 4096;

// The message with every Content-Type and Content-Disposition field (continuation lines included)
// cut to max_bytes; every other byte as it was.
std::string ShortenParameterFields(std::string_view message,
                                   std::size_t max_bytes = kMaxParameterFieldBytes);

}  // namespace quorvel::extract::mht
