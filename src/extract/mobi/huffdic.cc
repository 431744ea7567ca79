/*
 * Expands one coded text record into buf. Decompress turns each code into a phrase index, and
 * DecodeOne looks that up and either appends the phrase or hands it back to Decompress when it is
 * itself coded. The nested calls share buf, steps and recursionGuard, so Reset has to run before
 * each new record, with the dictionaries, tables and codeLength already filled.
 */
#include "extract/mobi/huffdic.h"

#include <algorithm>

#include "extract/util/byte_reader.h"

namespace quorvel::extract::mobi {

Expected<std::uint32_t> BitReader::Peek(unsigned n) const {
  if (n > 32) return Fail("Peek: bitsCount>32");
  if (n == 0) return 0u;
  ByteReader bytes(data_);
  std::uint64_t first = pos_ / 8;
  std::uint64_t window = 0;  // 40 bits from the byte holding the position
  for (std::uint64_t i = 0; i < 5; ++i) {
    std::uint64_t at = first + i;
    window = (window << 8) | (at < bytes.size() ? bytes.U8At(static_cast<std::size_t>(at)) : 0u);
  }
  // Five bytes suffice because 32 bits starting at bit 7 of a byte span 39. At position 13 with n
  // = 8 the window starts at bit 8, and the shift is 40 - 5 - 8 = 27.
  unsigned shift = static_cast<unsigned>(40 - (pos_ % 8) - n);
  return static_cast<std::uint32_t>((window >> shift) & ((std::uint64_t{1} << n) - 1));
}

void HuffDic::Reset() {
  buf.clear();
  recursionGuard.clear();
  steps = 0;
}

bool HuffDic::Decompress(std::string_view data) {
  BitReader bits(data);
  std::uint32_t length = 0;
  for (;;) {
    // length still belongs to the previous code, which is consumed only here; a code that reached
    // into the zeros past the end fails, and Remaining cannot wrap.
    if (bits.Remaining() < length) return false;
    bits.Advance(length);
    if (bits.Remaining() == 0) return true;
    std::uint32_t code = *bits.Peek(32);
    if (bits.Remaining() < 8 && code == 0) return true;  // padding
    std::uint32_t entry = cacheTable[code >> 24];
    length = entry & 0x1F;
    if (length == 0) return false;
    std::uint32_t index;
    if (entry & 0x80) {
      index = (entry >> 8) - (code >> (32 - length));
    } else {
      // The entry gives only a lower bound here, so the code grows until it reaches the minimum
      // for its length; length 9 uses baseTable[16] and [17].
      std::uint32_t m;
      for (;; ++length) {
        if (length > 32) return false;
        m = length == 32 ? code : code >> (32 - length);
        if (m >= baseTable[2 * (length - 1)]) break;
      }
      index = baseTable[2 * (length - 1) + 1] - m;
    }
    if (!DecodeOne(index)) return false;
  }
}

bool HuffDic::DecodeOne(std::uint32_t index) {
  if (++steps > kMaxHuffSteps) return false;
  // With codeLength 10, index 2053 is entry 5 of dictionary 2, whose offset lies at byte 10.
  std::uint32_t dict = index >> codeLength;
  if (dict >= dicts.size()) return false;
  std::uint32_t e = index & ((std::uint32_t{1} << codeLength) - 1);
  ByteReader body(dicts[dict]);
  std::size_t slot = std::size_t{2} * e;
  if (slot + 2 > body.size()) return false;
  std::size_t off = body.U16BeAt(slot);
  if (off + 2 > body.size()) return false;
  std::uint16_t head = body.U16BeAt(off);
  std::size_t len = head & 0x7FFF;
  if (len > body.size() - off - 2) return false;
  auto bytes = body.Sub(off + 2, len);
  std::string_view phrase(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (head & 0x8000) {
    if (len > 127) return false;
    if (buf.size() + len > kMaxHuffRecordOutput) return false;
    buf.append(phrase);
    return true;
  }
  // A phrase that is itself compressed: expanded in place, refusing cycles and deep chains.
  if (std::find(recursionGuard.begin(), recursionGuard.end(), index) != recursionGuard.end()) {
    return false;
  }
  if (recursionGuard.size() >= kMaxHuffDepth) return false;
  recursionGuard.push_back(index);
  // A failure leaves index on the guard, one more reason to Reset before reuse.
  if (!Decompress(phrase)) return false;
  recursionGuard.pop_back();
  return true;
}

}  // namespace quorvel::extract::mobi
