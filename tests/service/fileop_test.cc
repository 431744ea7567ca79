// Delete, move and copy on real files and real category stores: the bytes on disk are never
// lost, whichever spelling names the target, and the rows follow the files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "service/fileop.h"
#include "service/messages.h"
#include "service/search/search_fixture.h"
#include "support/scratch_dir.h"
#include "util/fs/hash.h"
#include "util/fs/messages.h"

namespace quorvel::service {
namespace {

namespace stdfs = std::filesystem;
using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;

// Pairs the category stores with a scratch folder of real files. AddFile creates a file and its
// row together, and RowOf and ContentOf read the stores back, so a test can compare disk and rows
// after each operation.
class FileOpTest : public testing::SearchStoresTest {
 protected:
  // A file with its row in the category.
  std::string AddFile(const std::string& name, const std::string& bytes, const std::string& cati = "commondoc",
                      const std::string& md5 = "") {
    const std::string path = files_ / name;
    stdfs::create_directories(stdfs::path(path).parent_path());
    WriteText(path, bytes);
    // The size is that of the written bytes, but the time 100 is made up and differs from the
    // file's real one.
    Add(cati, testing::Row(path, 100, static_cast<std::int64_t>(bytes.size()), "txt", md5));
    return path;
  }
  std::optional<bean::FileInfo> RowOf(const std::string& id, const std::string& cati = "commondoc") {
    std::vector<bean::FileInfo> rows;
    // Size, tags and status are not selected, so tests should not read them from the returned row.
    Store(cati).CommonSelect("select id, file_name, modify_time, md5, duplicate from t_file where id = ?", {id}, rows);
    if (rows.empty()) return std::nullopt;
    return rows.front();
  }
  std::string ContentOf(const std::string& id) {
    std::vector<bean::FileInfo> rows;
    Store("commondoc").CommonSelect("select content from t_content where id = ?", {id}, rows);
    // The marker tells a missing text row apart from a stored but empty text.
    return rows.empty() ? "<none>" : rows.front().Content;
  }

  ScratchDir files_;
};

// Every way of naming the target: the bytes of the source survive, and the outcome is the one
// listed.
TEST_F(FileOpTest, MoveKeepsTheBytesWhateverNamesTheTarget) {
  // The error and source_stays are separate because a forced move onto another spelling of the
  // source succeeds and still leaves the file where it is.
  struct Case {
    const char* name;
    const char* target;  // under the folder; "@src" marks another spelling of the source
    bool force;
    const char* error;   // nullptr: success
    bool source_stays;
  };
  const Case cases[] = {
      {"plain rename", "d/b.txt", false, nullptr, false},
      {"into a missing folder", "new/deep/b.txt", false, nullptr, false},
      {"dot spelling, forced", "d/./a.txt", true, nullptr, true},
      {"doubled slash, forced", "d//a.txt", true, nullptr, true},
      {"through a linked folder, forced", "link/a.txt", true, nullptr, true},
      {"hard link, forced", "d/hard.txt", true, nullptr, true},
      {"dot spelling, not forced", "d/./a.txt", false, msg::kTargetExists, true},
      {"other file, not forced", "d/other.txt", false, msg::kTargetExists, true},
      {"other file, forced", "d/other.txt", true, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, since a successful move takes a.txt away or replaces other.txt.
    ScratchDir dir;
    stdfs::create_directories(dir / "d");
    const std::string source = dir / "d/a.txt";
    WriteText(source, "source bytes");
    WriteText(dir / "d/other.txt", "other bytes");
    // The link makes link/a.txt reach d/a.txt, and the hard link gives the same inode a second
    // name. Comparing path text would miss both, and clearing the target first could destroy the
    // source's bytes.
    stdfs::create_directory_symlink(dir / "d", dir / "link");
    stdfs::create_hard_link(source, dir / "d/hard.txt");
    Add("commondoc", testing::Row(source, 100, 12, "txt", "", 1));
    AddText("commondoc", source, "indexed text");

    const std::string target = dir / c.target;
    const Expected<void> moved = MoveFile(*stores_, source, target, c.force, "commondoc");
    if (c.error) {
      ASSERT_FALSE(moved);
      EXPECT_EQ(moved.error().text, c.error);
    } else {
      ASSERT_TRUE(moved) << moved.error().text;
    }
    // A refused move must leave the bytes at the source. After a success they are read through the
    // target, which for the alias cases is the source file itself.
    EXPECT_EQ(ReadText(c.error ? source : target), "source bytes");
    // Checked for refusals only, because the forced move onto other.txt replaces its bytes.
    if (c.error) {
      EXPECT_EQ(ReadText(dir / "d/other.txt"), "other bytes");
    }
    EXPECT_EQ(stdfs::exists(source), c.source_stays);
    if (!c.source_stays) {
      // The file name column must follow the new path, and the text row must move to the new id
      // along with the file row.
      const auto row = RowOf(stdfs::path(target).lexically_normal().string());
      ASSERT_TRUE(row);
      EXPECT_EQ(row->FileName, stdfs::path(target).filename().string());
      EXPECT_FALSE(RowOf(source));
      EXPECT_EQ(ContentOf(row->Id), "indexed text");
    } else {
      // Covers both refusals and forced moves onto an alias: while the file stays, its row must
      // stay too.
      EXPECT_TRUE(RowOf(source));
    }
    // The stores outlive the folder of a case, so both tables are emptied before the next one.
    Store("commondoc").CommonRun("delete from t_file");
    Store("commondoc").CommonRun("delete from t_content");
  }
}

TEST_F(FileOpTest, RenameKeepsTheModificationTime) {
  const std::string source = AddFile("a.txt", "x");
  // The array holds the access time and then the modification time. AddFile stored 100 in the row,
  // so finding 1600000000 after the move shows that the value came from the file and was not
  // carried over from the old row.
  struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
  ASSERT_TRUE(MoveFile(*stores_, source, files_ / "b.txt", false, "commondoc"));
  const auto row = RowOf(files_ / "b.txt");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->ModifyTime, 1600000000);
}

// A folder with files moves whole (one rename), and the rows of its files, in their own
// categories, follow.
TEST_F(FileOpTest, MovingAFolderMovesItsTreeAndTheRowsBelowIt) {
  stdfs::create_directories(files_ / "box");
  // The folder has a row of its own in the folder category, apart from the rows of the files
  // inside it.
  Add("folder", testing::Row(files_ / "box", 100, 0, ""));
  const std::string doc = AddFile("box/report.txt", "report", "commondoc");
  const std::string song = AddFile("box/sub/song.mp3", "song", "audio");
  const std::string beside = AddFile("boxer.txt", "not below", "commondoc");

  // The call names the folder category only, so the move has to find the commondoc and audio rows
  // below the folder by itself.
  ASSERT_TRUE(MoveFile(*stores_, files_ / "box", files_ / "crate", false, "folder"));
  EXPECT_EQ(ReadText(files_ / "crate/report.txt"), "report");
  EXPECT_EQ(ReadText(files_ / "crate/sub/song.mp3"), "song");
  EXPECT_FALSE(stdfs::exists(files_ / "box"));
  EXPECT_TRUE(RowOf(files_ / "crate", "folder"));
  EXPECT_TRUE(RowOf(files_ / "crate/report.txt"));
  EXPECT_TRUE(RowOf(files_ / "crate/sub/song.mp3", "audio"));
  EXPECT_FALSE(RowOf(doc));
  EXPECT_FALSE(RowOf(song, "audio"));
  EXPECT_TRUE(RowOf(beside)) << "a sibling whose name only starts like the folder stays";
}

TEST_F(FileOpTest, AFolderNeverGoesIntoItself) {
  stdfs::create_directories(files_ / "box/inner");
  WriteText(files_ / "box/inner/keep.txt", "keep");
  for (const bool force : {false, true}) {
    // The target lies two levels inside the source, and force must not lift the refusal.
    const auto moved = MoveFile(*stores_, files_ / "box", files_ / "box/inner/box", force, "folder");
    ASSERT_FALSE(moved);
    EXPECT_NE(moved.error().text.find(fs::msg::kIntoItself), std::string::npos) << moved.error().text;
    // The copy is forced in both rounds because box/inner already exists, and an unforced call
    // could be refused for that reason instead.
    const auto copied = CopyFile(*stores_, files_ / "box", files_ / "box/inner", true, "folder");
    ASSERT_FALSE(copied);
    EXPECT_NE(copied.error().text.find(fs::msg::kIntoItself), std::string::npos) << copied.error().text;
    // The refusal must come before anything in the tree is moved or overwritten.
    EXPECT_EQ(ReadText(files_ / "box/inner/keep.txt"), "keep");
  }
}

// Across file systems the tree is copied and then the source removed.
TEST_F(FileOpTest, MoveAcrossFileSystemsCopiesThenRemoves) {
  // A rename cannot cross devices, so differing st_dev values are what brings the copy path into
  // play. On a single device a plain rename would succeed and the test would prove nothing, hence
  // the skip.
  struct stat shm {}, tmp {};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(files_.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "/dev/shm is not another file system here";
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char tmpl[] = "/dev/shm/quorvel-test-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string other = tmpl;
  stdfs::create_directories(files_ / "box/sub");
  WriteText(files_ / "box/sub/a.txt", "a");
  ASSERT_TRUE(MoveFile(*stores_, files_ / "box", other + "/box", false, "folder"));
  EXPECT_EQ(ReadText(other + "/box/sub/a.txt"), "a");
  EXPECT_FALSE(stdfs::exists(files_ / "box"));
  // This folder lies outside files_, so it has to be removed by hand.
  stdfs::remove_all(other);
}

TEST_F(FileOpTest, RefusesMissingSourcesAndRelativePaths) {
  EXPECT_EQ(MoveFile(*stores_, files_ / "none", files_ / "x", false, "commondoc").error().text, msg::kSourceMissing);
  EXPECT_EQ(CopyFile(*stores_, files_ / "none", files_ / "x", false, "commondoc").error().text, msg::kSourceMissing);
  EXPECT_EQ(DeleteFile(*stores_, files_ / "none", "commondoc").error().text, msg::kSourceMissing);
  const std::string source = AddFile("a.txt", "a");
  // The message is the constant followed by the offending path, and the source must still be there
  // afterwards.
  EXPECT_EQ(MoveFile(*stores_, source, "b.txt", false, "commondoc").error().text, std::string(msg::kNotAbsolute) + "b.txt");
  EXPECT_TRUE(stdfs::exists(source));
}

TEST_F(FileOpTest, AnUnknownCategoryFailsBeforeTheDiskChanges) {
  const std::string source = AddFile("a.txt", "a");
  // Unlike a missing source, which comes back as an error value, an unknown category throws. The
  // source still existing afterwards shows that the category is resolved before the disk is
  // touched.
  EXPECT_THROW(MoveFile(*stores_, source, files_ / "b.txt", false, "nope"), StoreError);
  EXPECT_THROW(DeleteFile(*stores_, source, "nope"), StoreError);
  EXPECT_TRUE(stdfs::exists(source));
}

TEST_F(FileOpTest, DeletingAFolderThatHoldsFilesFailsAndKeepsItsRows) {
  stdfs::create_directories(files_ / "box");
  Add("folder", testing::Row(files_ / "box", 100, 0, ""));
  WriteText(files_ / "box/a.txt", "a");
  // The folder row may go only once the folder itself is gone. Dropping it first would leave a
  // folder on disk without a row when the removal fails.
  const auto deleted = DeleteFile(*stores_, files_ / "box", "folder");
  ASSERT_FALSE(deleted);
  EXPECT_TRUE(RowOf(files_ / "box", "folder"));
  EXPECT_TRUE(stdfs::exists(files_ / "box/a.txt"));
}

TEST_F(FileOpTest, DeletingFromADuplicateGroupRecountsIt) {
  const std::string a = AddFile("a.txt", "same", "commondoc", "m1");
  const std::string b = AddFile("b.txt", "same", "commondoc", "m1");
  const std::string c = AddFile("c.txt", "same", "commondoc", "m1");
  // AddFile passes no duplicate value, so the flag of the three rows with digest m1 is set by
  // hand.
  Store("commondoc").CommonRun("update t_file set duplicate = 1");
  ASSERT_TRUE(DeleteFile(*stores_, a, "commondoc"));
  EXPECT_FALSE(stdfs::exists(a));
  EXPECT_FALSE(RowOf(a));
  // After a is deleted, b and c still share m1, so b keeps 1. Deleting b leaves c alone, and its
  // flag must drop to 0.
  EXPECT_EQ(RowOf(b)->Duplicate, 1);
  ASSERT_TRUE(DeleteFile(*stores_, b, "commondoc"));
  EXPECT_EQ(RowOf(c)->Duplicate, 0);
}

TEST_F(FileOpTest, CopyStoresTheSourcesDigestAndRecountsItsGroup) {
  const std::string source = AddFile("a.txt", "same bytes");
  // The source's row starts with an empty digest, so it is not yet grouped with twin.txt, which
  // has the same bytes. The copy has to store the digest for the source, which makes a group of
  // two and sets both flags to 1.
  const std::string digest = *fs::HashFileMd5(source);
  const std::string twin = AddFile("twin.txt", "same bytes", "commondoc", digest);
  ASSERT_TRUE(CopyFile(*stores_, source, files_ / "out/a.txt", false, "commondoc"));
  EXPECT_EQ(ReadText(files_ / "out/a.txt"), "same bytes");
  EXPECT_EQ(RowOf(source)->Md5, digest);
  EXPECT_EQ(RowOf(source)->Duplicate, 1);
  EXPECT_EQ(RowOf(twin)->Duplicate, 1);
  EXPECT_FALSE(RowOf(files_ / "out/a.txt")) << "the copy waits for the next index run";

  // Without force, a second copy to the same path is refused.
  const auto again = CopyFile(*stores_, source, files_ / "out/a.txt", false, "commondoc");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text, msg::kTargetExists);
}

}  // namespace
}  // namespace quorvel::service
