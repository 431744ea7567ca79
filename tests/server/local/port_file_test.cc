/*
 * Checks on a real scratch folder that WritePortFile leaves a file holding just the port's digits,
 * replaces what stood at the path instead of writing into it, and reports a folder that does not
 * exist.
 */
#include "server/local/port_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scratch_dir.h"

namespace quorvel::server::local {
namespace {

using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;

TEST(WritePortFile, ReplacesTheFileWithTheDigitsAlone) {
  ScratchDir dir;
  WriteText(dir / "port", "a longer older content\n");
  ASSERT_TRUE(WritePortFile(dir / "port", 10005));
  EXPECT_EQ(ReadText(dir / "port"), "10005");

  struct stat st {};
  ASSERT_EQ(::stat((dir / "port").c_str(), &st), 0);
  // umask can be read only by setting it, so it is set to 0 and put back at once. With a mask of
  // 022 the file must have mode 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WritePortFile, ReplacesASymbolicLinkInsteadOfWritingThroughIt) {
  ScratchDir dir;
  WriteText(dir / "target", "keep me");
  std::filesystem::create_symlink(dir / "target", dir / "port");
  ASSERT_TRUE(WritePortFile(dir / "port", 10002));
  // The link's old target must be untouched, and the path itself must now be a plain file.
  EXPECT_EQ(ReadText(dir / "target"), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "port"));
  EXPECT_EQ(ReadText(dir / "port"), "10002");
}

TEST(WritePortFile, FailsInAMissingFolder) {
  ScratchDir dir;
  auto written = WritePortFile(dir / "missing/port", 10002);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().text.find("No such file or directory"), std::string::npos) << written.error().text;
}

}  // namespace
}  // namespace quorvel::server::local
