// The flat table of rid hints: every hint put is found while the table has room, the last put
// wins, and what it cannot hold it reports instead of losing silently.
#include "datastore/rid_hints.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace quorvel::datastore {
namespace {

TEST(RidHintsTest, FindsEveryHintPutUntilFull) {
  RidHints hints;
  hints.Reset(5000);
  std::mt19937_64 random(5);
  std::unordered_map<std::uint64_t, std::int64_t> put;
  for (;;) {
    // Many hashes share their low bits, so probes run past each other.
    const std::uint64_t hash = random() & 0xFFFFFFFF0000FFFFull;
    const auto rid = static_cast<std::int64_t>(random() % 1000000) + 1;
    if (!hints.Put(hash, rid)) break;
    put[hash] = rid;
  }
  EXPECT_GE(put.size(), 5000u) << "room for the entries it was sized for";
  for (const auto& [hash, rid] : put) EXPECT_EQ(hints.Find(hash), rid);
  EXPECT_EQ(hints.Find(0x1234567800000000ull | 0xABCD), std::nullopt) << "a hash never put";
}

TEST(RidHintsTest, KeepsTheLastRidAndNoneForRidsItCannotHold) {
  RidHints hints;
  EXPECT_EQ(hints.Find(7), std::nullopt) << "before the first Reset";
  EXPECT_FALSE(hints.Put(7, 1)) << "no room before the first Reset";
  hints.Reset(10);
  const std::uint64_t a = 0x0000000100000007ull;
  const std::uint64_t b = 0x0000000200000007ull;  // same slot, another tag
  ASSERT_TRUE(hints.Put(a, 5));
  ASSERT_TRUE(hints.Put(b, 6));
  ASSERT_TRUE(hints.Put(a, 9));
  EXPECT_EQ(hints.Find(a), 9);
  EXPECT_EQ(hints.Find(b), 6);
  const std::uint64_t c = 0x0000000300000007ull;
  EXPECT_TRUE(hints.Put(c, std::int64_t{1} << 40));
  EXPECT_EQ(hints.Find(c), std::nullopt) << "a rid past 32 bits is left to the id index";
  EXPECT_TRUE(hints.Put(c, 0));
  EXPECT_EQ(hints.Find(c), std::nullopt);
}

}  // namespace
}  // namespace quorvel::datastore
