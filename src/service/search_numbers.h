#pragma once
// Numbers that requests carry as decimal text.
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel::service {

// The value of an optionally signed run of decimal digits that fits 64 bits; none otherwise
// (also for an empty text, blanks or a fraction).
std::optional<std::int64_t> ParseDecimal(std::string_view text);

// The value of a decimal text, 0 when it is not one: how time and size bounds are read.
inline std::int64_t DecimalOrZero(std::string_view text) { return ParseDecimal(text).value_or(0); }

}  // namespace quorvel::service
