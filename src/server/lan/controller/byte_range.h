#pragma once
// The "Range" header of a download: one byte range of a file of known size. Several ranges, or
// a header that is not a byte range, are answered with the whole file, as HTTP allows.
#include <cstdint>
#include <string_view>

namespace quorvel::server::lan::controller {

struct RangeAsk {
  enum class Kind { kWhole, kPart, kUnsatisfiable };
  Kind kind = Kind::kWhole;
  std::uint64_t first = 0;   // kPart: the first byte
  std::uint64_t length = 0;  // kPart: bytes from first, at least 1
};

RangeAsk ParseRange(std::string_view header, std::uint64_t size);

}  // namespace quorvel::server::lan::controller
