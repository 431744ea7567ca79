/*
 * Copies files, links and folders between places in a scratch folder and checks the result on disk
 * with lstat and readlink, so links are seen as links. The first tests cover faithful copies:
 * bytes, modes, link texts and new parent folders. The others cover refusals, where the error text
 * must tell the reason and the source must stay as it was. Targets are spelled in many ways,
 * because the same place can be reached through links, ".." or a relative path.
 */
#include "util/fs/copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "util/fs/messages.h"
#include "support/scratch_dir.h"

namespace quorvel::fs {
namespace {

using testing::ReadText;
using testing::ScratchDir;
using testing::WriteText;

// Returns the file type along with the permissions; callers that compare permissions mask it with
// 07777.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

// readlink writes no terminating NUL, so the string is built from the returned length.
std::string LinkText(const std::string& path) {
  char buf[4096];
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  return n < 0 ? "<not a link>" : std::string(buf, static_cast<size_t>(n));
}

// Counts at all depths, but does not enter folders through symbolic links.
size_t EntryCount(const std::string& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::recursive_directory_iterator(folder)) ++n;
  return n;
}

TEST(Copy, CopiesATreeWithItsLinksAndModes) {
  ScratchDir dir;
  const std::string src = dir / "src";
  ASSERT_EQ(::mkdir(src.c_str(), 0750), 0);
  ASSERT_EQ(::mkdir((src + "/sub").c_str(), 0700), 0);
  WriteText(src + "/a.txt", "alpha");
  WriteText(src + "/sub/b.bin", std::string("b\0b\xff", 4));
  ASSERT_EQ(::chmod((src + "/a.txt").c_str(), 0640), 0);
  ASSERT_EQ(::chmod((src + "/sub/b.bin").c_str(), 0751), 0);
  ASSERT_EQ(::chmod(src.c_str(), 0750), 0);  // past the umask
  ASSERT_EQ(::symlink("a.txt", (src + "/link").c_str()), 0);
  // The target does not exist, so a copy that followed the link would fail here.
  ASSERT_EQ(::symlink("../nowhere", (src + "/sub/dangling").c_str()), 0);

  // Neither "new" nor "parents" exists yet, so Copy has to create them.
  const std::string dst = dir / "new/parents/copy";
  auto r = Copy(src, dst);
  ASSERT_TRUE(r) << r.error().text;

  EXPECT_EQ(ReadText(dst + "/a.txt"), "alpha");
  EXPECT_EQ(ReadText(dst + "/sub/b.bin"), std::string("b\0b\xff", 4));
  EXPECT_TRUE(S_ISLNK(ModeOf(dst + "/link")));
  EXPECT_EQ(LinkText(dst + "/link"), "a.txt") << "the link itself, not what it points to";
  EXPECT_EQ(LinkText(dst + "/sub/dangling"), "../nowhere");
  EXPECT_EQ(ModeOf(dst) & 07777, 0750u);
  EXPECT_EQ(ModeOf(dst + "/sub") & 07777, 0700u);
  EXPECT_EQ(ModeOf(dst + "/a.txt") & 07777, 0640u);
  EXPECT_EQ(ModeOf(dst + "/sub/b.bin") & 07777, 0751u);

  // A link given as the source is copied as a link too.
  ASSERT_TRUE(Copy(src + "/link", dir / "link-copy"));
  EXPECT_EQ(LinkText(dir / "link-copy"), "a.txt");
}

TEST(Copy, OverwritesALongerFileWithExactlyTheSourceBytes) {
  ScratchDir dir;
  WriteText(dir / "src", "new");
  WriteText(dir / "dst", "a much longer old content");
  ASSERT_EQ(::chmod((dir / "src").c_str(), 0604), 0);
  ASSERT_TRUE(Copy(dir / "src", dir / "dst"));
  EXPECT_EQ(ReadText(dir / "dst"), "new");
  // An existing target takes over the mode of the source as well as its bytes.
  EXPECT_EQ(ModeOf(dir / "dst") & 07777, 0604u);
}

TEST(Copy, RefusesAFolderIntoItselfButNotIntoASibling) {
  ScratchDir dir;
  const std::string src = dir / "src";
  ASSERT_EQ(::mkdir(src.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((src + "/sub").c_str(), 0755), 0);
  WriteText(src + "/sub/f", "f");
  ASSERT_EQ(::symlink(src.c_str(), (dir / "alias").c_str()), 0);
  ASSERT_EQ(::symlink((src + "/sub").c_str(), (dir / "alias-sub").c_str()), 0);
  // The relative case "src/rel" is resolved from the working folder, which must therefore be the
  // scratch folder.
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);

  struct Case {
    std::string target;
    bool refused;
  } cases[] = {
      {src, true},
      {src + "/", true},
      {src + "/sub", true},
      {src + "/new/deeper", true},
      {dir / "alias/x", true},          // through a link to the folder
      {dir / "alias-sub/x", true},      // through a link to a folder below it
      {dir / "alias", true},            // a link to the folder itself
      {dir / "other/../src/x", true},   // ".." on the way
      {"src/rel", true},                // relative to the working folder
      {dir / "src2", false},            // same prefix, another folder
      {dir / "src-copy/sub", false},
  };
  // "src2" begins with the same letters as "src", so comparing paths as plain text would refuse it
  // wrongly. In "src/new/deeper" neither part exists yet, so the check has to work from the
  // nearest existing folder or from the cleaned path.
  for (const auto& c : cases) {
    auto r = Copy(src, c.target);
    EXPECT_EQ(!r, c.refused) << c.target << (r ? "" : ": " + r.error().text);
    if (c.refused && !r) {
      EXPECT_NE(r.error().text.find(msg::kIntoItself), std::string::npos) << r.error().text;
    }
  }
  // The two entries are sub and sub/f. A refusal that came after creating parent folders would
  // leave more, such as "new".
  EXPECT_EQ(EntryCount(src), 2u) << "nothing was created inside the source";
  EXPECT_EQ(ReadText(dir / "src2/sub/f"), "f");
}

TEST(Copy, RefusesAFileOntoItself) {
  ScratchDir dir;
  const std::string src = dir / "file";
  WriteText(src, "precious");
  ASSERT_EQ(::link(src.c_str(), (dir / "hard").c_str()), 0);
  ASSERT_EQ(::symlink(src.c_str(), (dir / "soft").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "d").c_str(), 0755), 0);

  // The hard link has a path of its own but is the same file, so comparing paths would miss it.
  // Opening such a target with truncation would empty the source before it was read, hence the
  // content check after every attempt.
  for (const std::string& target : {src, dir / "hard", dir / "soft", dir / "d/../file"}) {
    auto r = Copy(src, target);
    ASSERT_FALSE(r) << target;
    EXPECT_NE(r.error().text.find(msg::kSameFile), std::string::npos) << r.error().text;
    EXPECT_EQ(ReadText(src), "precious") << target;
  }
}

TEST(Copy, RefusesFifosAndDevicesWithoutBlocking) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  WriteText(dir / "file", "data");
  ASSERT_EQ(::mkdir((dir / "tree").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((dir / "tree/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo-target").c_str(), 0600), 0);

  // Opening a FIFO to read would wait for a writer, and /dev/zero never ends, so the file type has
  // to be known before the copy starts. The last case gets the system's text for ENXIO, given when
  // a FIFO without a reader is opened for writing with O_NONBLOCK.
  struct Case {
    std::string source, target, error_part;
  } cases[] = {
      {dir / "fifo", dir / "out1", msg::kNotRegular},
      {"/dev/zero", dir / "out2", msg::kNotRegular},
      {dir / "tree", dir / "out3", msg::kNotRegular},  // a FIFO inside a folder
      {dir / "file", "/dev/null", msg::kNotRegular},
      // nobody reads this FIFO: opening it without O_NONBLOCK would block
      {dir / "file", dir / "fifo-target", "No such device or address"},
  };
  for (const auto& c : cases) {
    auto r = Copy(c.source, c.target);
    ASSERT_FALSE(r) << c.source << " -> " << c.target;
    EXPECT_NE(r.error().text.find(c.error_part), std::string::npos) << r.error().text;
  }
}

TEST(Copy, AMissingSourceGivesTheSystemError) {
  ScratchDir dir;
  auto r = Copy(dir / "missing", dir / "out");
  ASSERT_FALSE(r);
  // The text names the failed call and the path, and shows that the source is examined before the
  // target is created.
  EXPECT_EQ(r.error().text, "lstat " + (dir / "missing") + ": No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

}  // namespace
}  // namespace quorvel::fs
