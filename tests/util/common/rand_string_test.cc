#include "util/common/rand_string.h"

#include <gtest/gtest.h>

#include <map>

namespace quorvel::common {
namespace {

TEST(RandString, LengthAndAlphabet) {
  EXPECT_EQ(RandString(0), "");
  EXPECT_EQ(kRandAlphabet.size(), 62u);
  for (std::size_t n : {1u, 6u, 63u, 1000u}) {
    std::string s = RandString(n);
    EXPECT_EQ(s.size(), n);
    EXPECT_EQ(s.find_first_not_of(kRandAlphabet), std::string::npos) << s;
  }
  EXPECT_NE(RandString(32), RandString(32));
}

// A plain "byte % 62" would draw the first 8 characters 5/4 as often as the others; with 4000
// expected draws each, 25% is some 15 standard deviations, the tolerance here about 8.
TEST(RandString, EveryCharacterEquallyLikely) {
  constexpr std::size_t kPerChar = 4000;
  std::string s = RandString(kRandAlphabet.size() * kPerChar);
  std::map<char, std::size_t> counts;
  for (char c : s) ++counts[c];
  ASSERT_EQ(counts.size(), kRandAlphabet.size());
  for (auto [c, n] : counts) {
    EXPECT_GT(n, kPerChar - 500) << c;
    EXPECT_LT(n, kPerChar + 500) << c;
  }
}

}  // namespace
}  // namespace quorvel::common
