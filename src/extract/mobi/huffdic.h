#pragma once
// Huffman decoding over HUFF/CDIC phrase dictionaries (MOBI compression 17480).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/base/error.h"

namespace quorvel::extract::mobi {

// Reads bits most significant first; bits past the end read as 0.
class BitReader {
 public:
  explicit BitReader(std::string_view data) : data_(data), bits_(std::uint64_t{data.size()} * 8) {}
  // The next n bits at the position, without moving; n above 32 is an error.
  Expected<std::uint32_t> Peek(unsigned n) const;
  std::uint64_t Remaining() const { return bits_ - pos_; }
  void Advance(std::uint64_t n) { pos_ += n; }

 private:
  std::string_view data_;
  std::uint64_t bits_;
  std::uint64_t pos_ = 0;
};

// Bounds on what one text record may cost: phrases expand into phrases, so a hostile dictionary
// could otherwise recurse without end or grow the output exponentially.
inline constexpr std::size_t kMaxHuffRecordOutput = 64 * 1024;
inline constexpr std::size_t kMaxHuffDepth = 32;
inline constexpr std::size_t kMaxHuffSteps = 1 << 20;

struct HuffDic {
  std::vector<std::string_view> dicts;  // CDIC bodies, viewing the book's bytes
  std::array<std::uint32_t, 256> cacheTable{};
  std::array<std::uint32_t, 64> baseTable{};
  std::string buf;
  std::uint32_t codeLength = 0;
  std::vector<std::uint32_t> recursionGuard;
  std::size_t steps = 0;  // DecodeOne calls for the current record

  // Empties buf and the guards before a new record.
  void Reset();
  // Decodes a bit string, appending to buf; false on any invalid code, entry or bound.
  bool Decompress(std::string_view data);
  bool DecodeOne(std::uint32_t index);
};

}  // namespace quorvel::extract::mobi
