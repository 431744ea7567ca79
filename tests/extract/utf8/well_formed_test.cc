// The UTF-8 check against the byte-by-byte check it replaced, on edge cases and on random bytes.
#include "extract/util/utf8/well_formed.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quorvel::extract::utf8 {
namespace {

// The check as it was: each sequence's lead byte gives its length and the range of its second
// byte (Unicode's table of well-formed byte sequences).
bool CheckedByteByByte(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (len > s.size() - i || p[i + 1] < lo || p[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k)
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
    i += len;
  }
  return true;
}

class EdgeCases : public ::testing::TestWithParam<std::string> {};

TEST_P(EdgeCases, AgreeWithTheByteByByteCheck) {
  // Also at every offset inside a longer text, where the fast check takes whole blocks.
  const std::string& s = GetParam();
  EXPECT_EQ(IsWellFormed(s), CheckedByteByByte(s));
  for (std::size_t pad = 0; pad < 70; pad += 7) {
    const std::string long_text = std::string(pad, 'a') + "\xE4\xB8\xAD" + s + std::string(70 - pad, 'b');
    EXPECT_EQ(IsWellFormed(long_text), CheckedByteByByte(long_text)) << pad;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EdgeCases,
    ::testing::Values(std::string(), std::string("plain"), std::string("\0", 1), std::string("\x7F"),
                      std::string("\xC2\x80"), std::string("\xC1\xBF"), std::string("\xC0\x80"),  // overlong
                      std::string("\xDF\xBF"), std::string("\xE0\xA0\x80"), std::string("\xE0\x9F\xBF"),
                      std::string("\xED\x9F\xBF"), std::string("\xED\xA0\x80"),  // a surrogate
                      std::string("\xEF\xBF\xBF"), std::string("\xF0\x90\x80\x80"), std::string("\xF0\x8F\xBF\xBF"),
                      std::string("\xF4\x8F\xBF\xBF"), std::string("\xF4\x90\x80\x80"),  // past U+10FFFF
                      std::string("\xF5\x80\x80\x80"), std::string("\xFF"), std::string("\x80"),
                      std::string("\xE4\xB8"), std::string("\xF0\x9F\x98"), std::string("\xC3"),  // cut by the end
                      std::string("\xE4\x41\xAD"), std::string("\xC3\xA9\xC3")));

TEST(RandomBytes, AgreeWithTheByteByByteCheck) {
  // Mostly well-formed text with a few damaged bytes, so that both answers occur often.
  const std::string pieces[] = {"a", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\n"};
  std::mt19937 random(8);
  int well_formed = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string s;
    const int n = static_cast<int>(random() % 200);
    for (int k = 0; k < n; ++k) s += pieces[random() % 5];
    if (!s.empty() && random() % 2 == 0) s[random() % s.size()] = static_cast<char>(random() % 256);
    const bool want = CheckedByteByByte(s);
    well_formed += want ? 1 : 0;
    ASSERT_EQ(IsWellFormed(s), want) << round;
  }
  EXPECT_GT(well_formed, 1000);
  EXPECT_LT(well_formed, 3000);
}

}  // namespace
}  // namespace quorvel::extract::utf8
