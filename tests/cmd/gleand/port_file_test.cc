/*
 * Exercises WritePortFile on real files in a scratch folder. The tests put old content or a
 * symbolic link at the path, or leave the folder out, then check the file, its neighbours and the
 * error text.
 */
#include "cmd/gleand/port_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/scratch_dir.h"

namespace quorvel::gleand {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;

// Sorted because directory_iterator gives no fixed order.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WritePortFile, WritesDigitsWithoutLineEndOverAnyOldContent) {
  ScratchDir dir;
  const std::string path = dir / "gleand_port";
  // Longer than the new text, so writing in place without truncation would leave "6789" behind the
  // five new digits.
  WriteText(path, "123456789\n");
  ASSERT_TRUE(WritePortFile(path, 21004));
  EXPECT_EQ(ReadText(path), "21004");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"gleand_port"}) << "no temporary file is left";

  // umask can only be read by setting it, so it is put back at once. A mask of 022 makes the
  // expected mode 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(WritePortFile, ReplacesASymbolicLinkInsteadOfWritingThroughIt) {
  ScratchDir dir;
  const std::string target = dir / "precious";
  WriteText(target, "keep me");
  const std::string path = dir / "gleand_port";
  fs::create_symlink(target, path);

  ASSERT_TRUE(WritePortFile(path, 21003));
  EXPECT_EQ(ReadText(target), "keep me");
  // The link itself must give way to a regular file.
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(ReadText(path), "21003");
}

TEST(WritePortFile, FailsInAMissingFolder) {
  ScratchDir dir;
  const auto written = WritePortFile(dir / "missing/gleand_port", 21003);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().text.find("No such file or directory"), std::string::npos) << written.error().text;
}

}  // namespace
}  // namespace quorvel::gleand
