/*
 * Builds a file, links and a folder in a scratch directory, then checks one table of paths against
 * both Exists and IsDir.
 */
#include "util/fs/file_tests.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/scratch_dir.h"

namespace quorvel::fs {
namespace {

TEST(FileTests, ExistsAndIsDirFollowLinks) {
  testing::ScratchDir dir;
  testing::WriteText(dir / "file", "x");
  // The target is relative, so it resolves against the folder that holds the link, not against the
  // working directory of the test process.
  ASSERT_EQ(::symlink("file", (dir / "to-file").c_str()), 0);
  ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "to-dir").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (dir / "dangling").c_str()), 0);

  struct Case {
    std::string path;
    bool exists, is_dir;
  } cases[] = {
      {dir.path(), true, true},      {dir / "file", true, false},    {dir / "to-file", true, false},
      {dir / "to-dir", true, true},  {dir / "dangling", false, false}, {dir / "missing", false, false},
      {dir / "file/below", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Exists(c.path), c.exists) << c.path;
    EXPECT_EQ(IsDir(c.path), c.is_dir) << c.path;
  }
}

}  // namespace
}  // namespace quorvel::fs
