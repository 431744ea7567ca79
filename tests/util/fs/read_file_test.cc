/*
 * Runs ReadSmallFile over a table of paths, size bounds and link modes, and tells apart three
 * outcomes: content, success without content, and an error that names the path.
 */
#include "util/fs/read_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace quorvel::fs {
namespace {

using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;

TEST(ReadSmallFile, ReadsOnlySmallRegularFilesAndFollowsLinksOnlyWhenAsked) {
  ScratchDir dir;
  // The explicit length keeps the NUL byte; from the literal alone the string would end at "ab".
  // With 4 bytes stored, a bound of 4 must succeed and a bound of 3 must fail, so the bound is
  // inclusive.
  WriteText(dir / "file", std::string("ab\0c", 4));
  ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const struct {
    const char* label;
    std::string path;
    std::size_t max_bytes;
    Links links;
    bool ok;
    // Empty while ok is true stands for a missing file, which counts as success; when ok is false
    // this is not compared.
    std::optional<std::string> content;  // when ok
  } cases[] = {
      {"whole file", dir / "file", 4, Links::kNoFollow, true, std::string("ab\0c", 4)},
      {"missing file", dir / "none", 4, Links::kNoFollow, true, std::nullopt},
      {"one byte over the bound", dir / "file", 3, Links::kFollow, false, {}},
      {"link followed", dir / "link", 4, Links::kFollow, true, std::string("ab\0c", 4)},
      {"link refused", dir / "link", 4, Links::kNoFollow, false, {}},
      {"FIFO refused without waiting for a writer", dir / "fifo", 4, Links::kFollow, false, {}},
      {"folder refused", dir.path(), 4, Links::kFollow, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto read = ReadSmallFile(c.path, c.max_bytes, c.links);
    ASSERT_EQ(read.has_value(), c.ok) << (read ? "" : read.error().text);
    if (c.ok) {
      EXPECT_EQ(*read, c.content);
    } else {
      EXPECT_NE(read.error().text.find(c.path), std::string::npos) << read.error().text;
    }
  }
}

}  // namespace
}  // namespace quorvel::fs
