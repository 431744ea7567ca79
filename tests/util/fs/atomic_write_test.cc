/*
 * Writes files through WriteFileAtomically and checks content, mode and what remains in the
 * folder. Success must leave the target and no temporary file; failure must name the step that
 * failed and leave the folder as it was.
 */
#include "util/fs/atomic_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scratch_dir.h"

namespace quorvel::fs {
namespace {

using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;

// lstat looks at a link itself. The mask drops the file type and keeps the permission bits with
// setuid, setgid and sticky.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(WriteFileAtomically, ReplacesTheContentWithTheModeLessTheUmask) {
  // umask can be read only by setting it, so it is put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const struct {
    const char* label;
    std::string old_content;  // empty: no file before
    std::string bytes;
    mode_t mode;
  } cases[] = {
      {"new owner-only file", "", std::string("secret\0bytes", 12), 0600},
      {"shorter over longer", "a much longer older content\n", "10005", 0666},
      {"empty over content", "old", "", 0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    if (!c.old_content.empty()) WriteText(dir / "file", c.old_content);
    ASSERT_TRUE(WriteFileAtomically(dir / "file", c.bytes, c.mode));
    EXPECT_EQ(ReadText(dir / "file"), c.bytes);
    // With a umask of 022, for example, 0666 becomes 0644.
    EXPECT_EQ(ModeOf(dir / "file"), c.mode & ~mask);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a temporary file is left";
  }
}

TEST(WriteFileAtomically, ReplacesASymbolicLinkAndLeavesItsTargetAlone) {
  ScratchDir dir;
  WriteText(dir / "target", "keep me");
  std::filesystem::create_symlink(dir / "target", dir / "file");
  // The rename replaces the name "file", so the link goes and its target is not written through.
  ASSERT_TRUE(WriteFileAtomically(dir / "file", "new", 0600));
  EXPECT_EQ(ReadText(dir / "target"), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "file"));
  EXPECT_EQ(ReadText(dir / "file"), "new");
}

TEST(WriteFileAtomically, ReportsTheFailingStepAndLeavesNothingBehind) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "folder");
  WriteText(dir / "folder/inside", "x");
  const struct {
    std::string path;
    std::string error_start;
  } cases[] = {
      {dir / "missing/file", "create " + dir.path() + "/missing/.file."},
      {dir / "folder", "rename " + dir.path() + "/folder: "},  // a non-empty folder is not replaced
  };
  for (const auto& c : cases) {
    // The first path fails early because its folder does not exist; the second gets as far as the
    // rename.
    auto written = WriteFileAtomically(c.path, "x", 0600);
    ASSERT_FALSE(written) << c.path;
    EXPECT_EQ(written.error().text.rfind(c.error_start, 0), 0u) << written.error().text;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a temporary file is left";
  EXPECT_EQ(ReadText(dir / "folder/inside"), "x");
}

}  // namespace
}  // namespace quorvel::fs
