#include "extract/util/codepage/gb18030.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "extract/util/codepage/iconv_decoder.h"

namespace quorvel::extract::codepage {
namespace {

constexpr const char* kSet = "GB18030";
constexpr std::uint8_t kFirstLead = 0x81, kLastLead = 0xFE;
constexpr std::uint8_t kFirstTrail = 0x40, kLastTrail = 0xFE;
constexpr std::size_t kTrails = kLastTrail - kFirstTrail + 1;

// The UTF-8 of one two-byte character: at most four bytes, in the first len.
struct Entry {
  char bytes[4] = {};
  std::uint8_t len = 0;
};
constexpr Entry kNone{};

// The UTF-8 of every two-byte character, as iconv gives it; empty for codes iconv does not
// convert (those go to iconv itself, which stops there).
class TwoByteTable {
 public:
  // The entry of the code; len 0 when it is not a two-byte character of the table.
  const Entry& At(std::uint8_t lead, std::uint8_t trail) const {
    if (lead < kFirstLead || lead > kLastLead || trail < kFirstTrail || trail > kLastTrail) return kNone;
    return entries_[Index(lead, trail)];
  }

  TwoByteTable() {
    auto decoder = IconvDecoder::Open(kSet);
    if (!decoder) return;
    available_ = true;
    std::string utf8;
    for (unsigned lead = kFirstLead; lead <= kLastLead; ++lead) {
      for (unsigned trail = kFirstTrail; trail <= kLastTrail; ++trail) {
        const char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        utf8.clear();
        if (!decoder->Append({code, 2}, OnInvalid::kStop, utf8) || utf8.empty() || utf8.size() > 4) continue;
        Entry& e = entries_[Index(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail))];
        std::memcpy(e.bytes, utf8.data(), utf8.size());
        e.len = static_cast<std::uint8_t>(utf8.size());
      }
    }
  }

  // Whether iconv has the set.
  bool available() const { return available_; }

 private:
  static std::size_t Index(std::uint8_t lead, std::uint8_t trail) {
    return (lead - kFirstLead) * kTrails + (trail - kFirstTrail);
  }
  std::array<Entry, (kLastLead - kFirstLead + 1) * kTrails> entries_{};
  bool available_ = false;
};

const TwoByteTable& Table() {
  static const TwoByteTable table;
  return table;
}

// The length of the sequence at p as GB18030 lays sequences out: four bytes after a lead byte
// followed by a digit, two after any other lead byte, else one; cut to the bytes left.
std::size_t SequenceLength(const std::uint8_t* p, std::size_t left) {
  if (p[0] < kFirstLead || p[0] > kLastLead || left < 2) return 1;
  if (p[1] >= 0x30 && p[1] <= 0x39) return std::min<std::size_t>(4, left);
  return 2;
}

}  // namespace

std::optional<bool> AppendGb18030AsUtf8(std::string_view bytes, std::string& out) {
  const TwoByteTable& table = Table();
  if (!table.available()) return std::nullopt;
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::size_t start = out.size();
  // ASCII and the table's two-byte characters give at most two bytes of UTF-8 per byte; the room
  // for what iconv gives is made when it comes.
  out.resize(start + 2 * n);
  char* dst = out.data() + start;
  std::optional<IconvDecoder> decoder;  // for the few sequences the table leaves to iconv
  std::string piece;
  bool complete = true;
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      // Eight ASCII bytes at a time: Chinese text often has runs of Latin letters and digits.
      for (std::uint64_t word; i + 8 <= n && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080ULL) == 0);) {
        std::memcpy(dst, &word, 8);
        dst += 8;
        i += 8;
      }
      for (; i < n && p[i] < 0x80; ++i) *dst++ = static_cast<char>(p[i]);
      continue;
    }
    if (i + 1 < n) {
      const Entry& e = table.At(p[i], p[i + 1]);
      if (e.len != 0) {
        // Four bytes copied whatever the length: one move, and within the room of two per byte.
        std::memcpy(dst, e.bytes, 4);
        dst += e.len;
        i += 2;
        continue;
      }
    }
    // iconv keeps no state between characters of this set, so one sequence converts as it does
    // inside the whole text.
    const std::size_t len = SequenceLength(p + i, n - i);
    if (!decoder) {
      auto opened = IconvDecoder::Open(kSet);
      if (!opened) {
        complete = false;
        break;
      }
      decoder.emplace(std::move(*opened));
    }
    piece.clear();
    if (!decoder->Append(bytes.substr(i, len), OnInvalid::kStop, piece)) {
      complete = false;
      break;
    }
    const auto used = static_cast<std::size_t>(dst - out.data());
    const std::size_t room = used + piece.size() + 2 * (n - i - len);
    if (room > out.size()) out.resize(room);
    dst = out.data() + used;
    std::memcpy(dst, piece.data(), piece.size());
    dst += piece.size();
    i += len;
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
  return complete;
}

}  // namespace quorvel::extract::codepage
