/*
 * Turns a "Range" header and a file size into the whole file, one part or an unsatisfiable answer.
 * Text that cannot be read gives the whole file, while a readable range that covers no byte is
 * unsatisfiable. A part lies inside the file.
 */
#include "server/lan/controller/byte_range.h"

#include <charconv>
#include <optional>

namespace quorvel::server::lan::controller {
namespace {

// Digits must fill the text to its end: from_chars takes no blank or sign here, and a value beyond
// 64 bits is an error.
std::optional<std::uint64_t> Number(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

RangeAsk Part(std::uint64_t first, std::uint64_t last) { return {RangeAsk::Kind::kPart, first, last - first + 1}; }

}  // namespace

RangeAsk ParseRange(std::string_view header, std::uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  const RangeAsk whole{};
  const RangeAsk unsatisfiable{RangeAsk::Kind::kUnsatisfiable, 0, 0};
  if (header.substr(0, kUnit.size()) != kUnit) return whole;
  const std::string_view spec = header.substr(kUnit.size());
  if (spec.find(',') != std::string_view::npos) return whole;
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view from = spec.substr(0, dash), to = spec.substr(dash + 1);
  if (from.empty()) {  // the last n bytes
    const auto n = Number(to);
    if (!n) return whole;
    if (*n == 0 || size == 0) return unsatisfiable;
    // With size 1000, "-200" gives first 800 and length 200; "-5000" gives all 1000 bytes, still
    // as a part.
    return Part(*n >= size ? 0 : size - *n, size - 1);
  }
  const auto first = Number(from);
  if (!first) return whole;
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!to.empty()) {
    const auto asked = Number(to);
    if (!asked || *asked < *first) return whole;
    if (*asked < last) last = *asked;
  }
  // An empty file always ends here, so the last of 0 chosen for it above is never used.
  if (*first >= size) return unsatisfiable;
  return Part(*first, last);
}

}  // namespace quorvel::server::lan::controller
