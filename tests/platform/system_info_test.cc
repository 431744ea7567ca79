/*
 * Checks what the platform layer reports about the machine: mounts, network interfaces, home
 * folder, program path and system name. The mount parser is tested on a fixed text, while the
 * other checks compare the live answers with facts that stat, the environment or the loopback
 * interface supply. A few of them depend on the machine, and the test of the home folder changes
 * the HOME variable of the process and puts it back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>

#include "platform/home.h"
#include "platform/mounts.h"
#include "platform/network.h"
#include "platform/os.h"
#include "platform/program_path.h"

namespace quorvel::platform {
namespace {

TEST(Mounts, ParseMountInfoDecodesEscapesAndSkipsBadLines) {
  // Seven lines give four entries. Dropped are the one without fields, the one whose device number
  // is not numeric and the one without the separating dash. The fields before the dash vary in
  // number, so "shared:1 master:2" must not shift the type and source behind it.
  const std::string text =
      "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "40 28 8:17 /sub /media/my\\040disk\\011tab\\134x rw shared:1 master:2 - ext4 /dev/sdb\\0401 rw\n"
      "41 28 0:44 / /proc rw - proc proc rw\n"
      "garbage line\n"
      "42 28 x:1 / /bad rw - ext4 /dev/sdc rw\n"
      "43 28 8:1 / /no-dash rw ext4 /dev/sdd rw extra\n"
      "44 28 8:2 / /last rw - vfat /dev/sde1 rw";  // no final line feed
  auto entries = ParseMountInfo(text);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].mount_point, "/");
  EXPECT_EQ(entries[0].major, 254u);
  // The kernel writes special characters as a backslash and three octal digits: 040 is a blank,
  // 011 a tab and 134 the backslash itself.
  EXPECT_EQ(entries[1].mount_point, "/media/my disk\ttab\\x");
  EXPECT_EQ(entries[1].root, "/sub");
  // Exactly three digits belong to an escape, so "\0401" is a blank followed by the character 1.
  EXPECT_EQ(entries[1].source, "/dev/sdb 1");
  EXPECT_EQ(entries[1].fs_type, "ext4");
  EXPECT_EQ(entries[1].minor, 17u);
  EXPECT_EQ(entries[2].fs_type, "proc");
  EXPECT_EQ(entries[3].mount_point, "/last");
}

TEST(Mounts, MountPointsAreFoldersAndIncludeABlockDeviceRoot) {
  auto read = ReadMountPoints();
  ASSERT_TRUE(read) << read.error().text;
  const std::vector<std::string>& points = *read;
  for (const auto& p : points) {
    struct stat st {};
    EXPECT_TRUE(::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << p;
    // A folder that is mounted over more than once must still be listed a single time.
    EXPECT_EQ(std::count(points.begin(), points.end(), p), 1) << p;
  }
  EXPECT_EQ(std::count(points.begin(), points.end(), "/proc"), 0);
  struct stat root {};
  ASSERT_EQ(::stat("/", &root), 0);
  // Major number 0 marks file systems without a block device, such as an overlay in a container,
  // and for these the root is not expected in the list.
  if (major(root.st_dev) == 0) GTEST_SKIP() << "the root file system is not on a block device here";
  EXPECT_NE(std::find(points.begin(), points.end(), "/"), points.end());
  EXPECT_FALSE(ReadMountPoints("/nonexistent/mountinfo"));
}

TEST(Network, ListsTheLoopbackInterface) {
  auto list = ListInterfaces();
  ASSERT_TRUE(list) << list.error().text;
  auto lo = std::find_if(list->begin(), list->end(), [](const NetInterface& n) { return n.name == "lo"; });
  ASSERT_NE(lo, list->end());
  EXPECT_TRUE(lo->loopback);
  EXPECT_TRUE(lo->up);
  EXPECT_NE(std::find(lo->ipv4.begin(), lo->ipv4.end(), "127.0.0.1"), lo->ipv4.end());
  EXPECT_TRUE(lo->hw_addr.empty()) << "its all-zero address is no hardware address";
  // An interface can have several addresses, and these must be gathered in one entry.
  EXPECT_EQ(std::count_if(list->begin(), list->end(), [](const NetInterface& n) { return n.name == "lo"; }), 1);
}

TEST(Home, FromTheEnvironmentElseThePasswordDatabase) {
  const char* saved = std::getenv("HOME");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  std::string old = saved ? saved : "";
  ::setenv("HOME", "/some/home", 1);
  EXPECT_EQ(HomeFolder(), "/some/home");
  ::setenv("HOME", "", 1);
  // An empty HOME is treated like a missing one, and the next lookup, with the variable removed,
  // must give the same folder.
  std::string from_db = HomeFolder();
  ::unsetenv("HOME");
  EXPECT_EQ(HomeFolder(), from_db);
  EXPECT_FALSE(from_db.empty());  // the test user has a password entry
  if (saved) ::setenv("HOME", old.c_str(), 1);
}

TEST(ProgramPath, NamesThisTestProgram) {
  std::string path = ProgramPath();
  // The name is that of the test binary itself, so renaming the build target means changing it
  // here too.
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "platform_test");
  EXPECT_EQ(ProgramFolder() + "/platform_test", path);
}

TEST(Os, NameAndArchitecture) {
  EXPECT_EQ(OsName(), "linux");
  EXPECT_FALSE(Arch().empty());
}

}  // namespace
}  // namespace quorvel::platform
