// JSON strings as DumpJson writes them (nlohmann's dump with ensure_ascii off and the replace
// handler): '"' and '\' escaped, control characters as \b \f \n \r \t or \u00xx, everything
// else copied, and each maximal part of an ill-formed UTF-8 sequence replaced by one U+FFFD.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "util/fields/json_text.h"

namespace quorvel::fields {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Bytes copied as they are: printable ASCII but the quote and the backslash.
constexpr std::array<bool, 256> kPlainTable = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

void AppendEscapedAscii(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
      constexpr char kHex[] = "0123456789abcdef";
      const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escaped, sizeof escaped);
    }
  }
}

// Whether any of the eight bytes in w needs more than a copy: below 0x20, '"', '\\', or 0x80
// and above. Paths and names are mostly plain ASCII, taken eight bytes at a time.
bool AnyNotPlain(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  const auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const std::uint64_t below_space = (w - kOnes * 0x20) & ~w & kHigh;
  return (below_space | has_zero_byte(w ^ (kOnes * '"')) | has_zero_byte(w ^ (kOnes * '\\')) | (w & kHigh)) != 0;
}

// What a byte of 0x80 or more says as the start of a UTF-8 sequence: how many continuation bytes
// follow and the range the first of them must lie in (the later ones lie in 80..BF), so that
// overlong forms, surrogates and code points past U+10FFFF are refused at the earliest byte.
// need 0: the byte cannot start a sequence.
struct Lead {
  int need = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

constexpr std::array<Lead, 256> kLeads = [] {
  std::array<Lead, 256> leads{};
  for (int b = 0xC2; b <= 0xDF; ++b) leads[static_cast<std::size_t>(b)] = {1, 0x80, 0xBF};
  for (int b = 0xE0; b <= 0xEF; ++b) leads[static_cast<std::size_t>(b)] = {2, 0x80, 0xBF};
  leads[0xE0].low = 0xA0;
  leads[0xED].high = 0x9F;
  for (int b = 0xF0; b <= 0xF4; ++b) leads[static_cast<std::size_t>(b)] = {3, 0x80, 0xBF};
  leads[0xF0].low = 0x90;
  leads[0xF4].high = 0x8F;
  return leads;
}();

// The UTF-8 sequence at p (its first byte 0x80 or more): its length and whether it is well
// formed. A sequence cut short, by a byte that does not fit or by the end of the text, is
// ill-formed up to that byte, which is read again afterwards.
struct Sequence {
  std::size_t length = 1;
  bool valid = false;
};

Sequence SequenceAt(const unsigned char* p, const unsigned char* end) {
  const Lead& lead = kLeads[*p];
  if (lead.need == 0) return {1, false};
  for (int k = 1; k <= lead.need; ++k) {
    const unsigned char low = k == 1 ? lead.low : 0x80;
    const unsigned char high = k == 1 ? lead.high : 0xBF;
    if (p + k == end || p[k] < low || p[k] > high) return {static_cast<std::size_t>(k), false};
  }
  return {static_cast<std::size_t>(lead.need + 1), true};
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  const auto* run = p;  // start of the bytes to copy as they are
  const auto copy_run = [&] { out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run)); };
  while (p != end) {
    if (*p < 0x80) {
      if (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        if (!AnyNotPlain(w)) {
          p += sizeof w;
          continue;
        }
      }
      if (kPlainTable[*p]) {
        ++p;
        continue;
      }
      copy_run();
      AppendEscapedAscii(out, *p);
      run = ++p;
      continue;
    }
    const Sequence sequence = SequenceAt(p, end);
    if (!sequence.valid) {
      copy_run();
      out += kReplacement;
      run = p + sequence.length;
    }
    p += sequence.length;
  }
  copy_run();
  out += '"';
}

}  // namespace quorvel::fields
