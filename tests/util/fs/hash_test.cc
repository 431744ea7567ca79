/*
 * Checks HashFileMd5 for the digests of known contents, for the errors on paths it must refuse,
 * and for a callback that can end the hashing early. Each result is tested for success first, and
 * only then is its digest or its error text read.
 */
#include "util/fs/hash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "util/fs/messages.h"
#include "support/scratch_dir.h"

namespace quorvel::fs {
namespace {

TEST(HashFileMd5, DigestsOfKnownContents) {
  testing::ScratchDir dir;
  struct Case {
    std::string content, md5;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},  // many read chunks
  };
  for (const auto& c : cases) {
    // All cases share one path, so old content must be replaced: a leftover "abc" would change the
    // next digest.
    testing::WriteText(dir / "f", c.content);
    auto md5 = HashFileMd5(dir / "f");
    ASSERT_TRUE(md5) << md5.error().text;
    EXPECT_EQ(*md5, c.md5) << c.content.size() << " bytes";
  }
}

TEST(HashFileMd5, RefusesWhatIsNoReadableRegularFile) {
  testing::ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string path, error_part;
  } cases[] = {
      {dir / "fifo", msg::kNotRegular},  // no writer: must not block
      {"/dev/zero", msg::kNotRegular},   // would never end
      {dir.path(), msg::kNotRegular},
      {dir / "missing", "No such file or directory"},
  };
  for (const auto& c : cases) {
    auto md5 = HashFileMd5(c.path);
    ASSERT_FALSE(md5) << c.path;
    EXPECT_NE(md5.error().text.find(c.error_part), std::string::npos) << md5.error().text;
    EXPECT_NE(md5.error().text.find(c.path), std::string::npos) << md5.error().text;
  }
}

TEST(HashFileMd5, EndsWhenAskedToStopBetweenChunks) {
  testing::ScratchDir dir;
  testing::WriteText(dir / "f", std::string(1000000, 'a'));
  int asked = 0;
  // Answers false, false, then true, so the file must be long enough for three asks; otherwise the
  // hash would complete and the next assertion fail.
  auto md5 = HashFileMd5(dir / "f", [&] { return ++asked == 3; });
  ASSERT_FALSE(md5);
  EXPECT_NE(md5.error().text.find(msg::kStopped), std::string::npos) << md5.error().text;
  EXPECT_EQ(asked, 3);  // nothing read after the stop

  // A callback that never stops the work must leave the digest equal to that of a call without
  // one.
  auto whole = HashFileMd5(dir / "f", [] { return false; });
  ASSERT_TRUE(whole) << whole.error().text;
  EXPECT_EQ(*whole, "7707d6ae4e027c70eea2a935c2296f21");
}

}  // namespace
}  // namespace quorvel::fs
