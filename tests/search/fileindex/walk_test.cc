/*
 * Runs the folder walk over real files under tree_ and compares the rows it leaves in the category
 * stores with what lies on disk. A test saves its setup, writes files, calls Walk() and reads back
 * with Rows, RelIds or AllRows; the setup decides what is admitted, so it comes before the walk.
 * Time comes from clock_, which stands still until it is advanced, and a second walk within the
 * same second skips the folder. Tests of repeated walks therefore advance the clock first, and
 * plant digests by SQL to tell a rewritten row, whose digest is emptied, from an untouched one.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "search/fileindex/index_file_name.h"
#include "search/fileindex/index_fixture.h"

namespace quorvel::fileindex {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::IndexTest;
using testing::TestClock;

// The columns of one expected row; the id is relative to the tree.
struct ExpectedRow {
  std::string rel_id;
  // Lower case whatever the name on disk has: report.DOCX gives docx. A folder row carries 999
  // here.
  std::string ext;
  std::int64_t size;
  // 0 when the extension is in the second list given to SaveSetup, else 4, which folders get too.
  // With {"docx", "html"}, report.DOCX has 0 and notes.txt has 4.
  std::int64_t content_status;
};

class WalkTest : public IndexTest {
 protected:
  // Compares by position, so the expected rows must stand in byte order of their paths:
  // "~$OWNER.DOCX" comes after "report.DOCX" because ~ sorts after the letters. An ASSERT in here
  // leaves only this helper, and the calling test goes on to its next category.
  void ExpectRows(std::string_view cati, const std::vector<ExpectedRow>& expected) {
    auto rows = Rows(cati);
    // Must stop on a different count, since the loop indexes expected by the row number and would
    // read past its end.
    ASSERT_EQ(rows.size(), expected.size()) << cati << ": " << ::testing::PrintToString(RelIds(cati));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto& r = rows[i];
      const auto& e = expected[i];
      const std::string id = tree_ + "/" + e.rel_id;
      EXPECT_EQ(r.Id, id) << cati;
      EXPECT_EQ(r.FileName, std::filesystem::path(id).filename().string()) << id;
      EXPECT_EQ(r.Ext, e.ext) << id;
      EXPECT_EQ(r.Size, e.size) << id;
      EXPECT_EQ(r.ContentStatus, e.content_status) << id;
      struct stat st {};
      // lstat looks at the entry itself and not at a link's target. The expected time is read from
      // disk, so callers need not list it.
      ASSERT_EQ(::lstat(id.c_str(), &st), 0) << id;
      EXPECT_EQ(r.ModifyTime, st.st_mtim.tv_sec) << id;
      // A first walk leaves the digest empty and the duplicate mark at 0.
      EXPECT_EQ(r.Md5, "") << id;
      EXPECT_EQ(r.Duplicate, 0) << id;
    }
  }
};

TEST_F(WalkTest, EveryAdmittedEntryLandsInItsCategoryWithItsColumns) {
  // The first list admits extensions, the second picks those whose content status starts at 0. Of
  // the admitted ones mp4 gets no file, which is why the video category stays empty below.
  SaveSetup({"docx", "txt", "html", "mp3", "mp4", "zip", "jpg", "exe", "ttf"}, {"docx", "html"}, true,
            {tree_ + "/excluded"});
  Write("report.DOCX", "abc", 1600000001);
  Write("notes.txt", "hello");
  Write("page.html", "<p>");
  Write("music/song.mp3", "0123456789");
  Write("pics.doc/photo.jpg", "jpg!");
  Write("a.zip", "z");
  Write("tool.exe", "e");
  Write("font.ttf", "t");
  Write("~$OWNER.DOCX", "o");           // the owner-file test is case-sensitive
  Write("~$report.docx", "owner");      // an owner file
  Write("noext", "n");
  Write("data.bin", "not a name type");
  Write("$RECYCLE.BIN/r.docx", "r");
  Write(".Trash-0/files/t.docx", "t");
  Write("excluded/e.docx", "e");
  Write("bad\xff.docx", "not UTF-8");
  // The literal is split because a hex escape takes all hex digits that follow: unsplit, the d of
  // "dir" would become part of the escape.
  Write("bad\xff" "dir/x.docx", "under a name that is not UTF-8");
  // The extension is an admitted one, so only the kind of entry can keep the pipe out of the rows.
  ASSERT_EQ(::mkfifo((tree_ + "/pipe.docx").c_str(), 0644), 0);          // would block a reader
  std::filesystem::create_symlink(tree_ + "/report.DOCX", tree_ + "/link.docx");
  std::filesystem::create_symlink(tree_, tree_ + "/music/loop");         // a link to an ancestor
  // Folder times are set last, because creating an entry inside a folder changes the folder's own
  // time.
  SetMtime(tree_ + "/music", 1600000100);
  SetMtime(tree_ + "/pics.doc", 1600000200);

  Walk();

  ExpectRows("commondoc", {{"notes.txt", "txt", 5, 4}, {"report.DOCX", "docx", 3, 0}, {"~$OWNER.DOCX", "docx", 1, 0}});
  ExpectRows("otherdoc", {{"page.html", "html", 3, 0}});
  ExpectRows("audio", {{"music/song.mp3", "mp3", 10, 4}});
  ExpectRows("image", {{"pics.doc/photo.jpg", "jpg", 4, 4}});
  ExpectRows("archive", {{"a.zip", "zip", 1, 4}});
  ExpectRows("execute", {{"tool.exe", "exe", 1, 4}});
  ExpectRows("others", {{"font.ttf", "ttf", 1, 4}});
  // Folder rows have size 0 whatever the disk reports. The recycle, trash and excluded folders and
  // the one with the undecodable name have no row, just as their files have none above.
  ExpectRows("folder", {{"music", "999", 0, 4}, {"pics.doc", "999", 0, 4}});
  EXPECT_THAT(Rows("video"), IsEmpty());
}

TEST_F(WalkTest, WithoutFolderRowsTheFoldersAreStillWalked) {
  SaveSetup({"jpg"}, {}, /*include_folder=*/false);
  Write("pics.doc/deeper/photo.jpg", "jpg!");

  Walk();

  EXPECT_THAT(Rows("folder"), IsEmpty());
  // The photo lies two folders deep, so finding it shows that leaving out folder rows does not
  // stop the descent.
  EXPECT_THAT(RelIds("image"), ElementsAre("pics.doc/deeper/photo.jpg"));
}

TEST_F(WalkTest, AnUnchangedTreeIsNotWrittenAgainAndAChangedFileLosesItsDigestOnly) {
  SaveSetup({"docx", "txt"}, {"docx"});
  Write("a.docx", "aaa");
  Write("sub/b.txt", "bbb");
  Walk();
  // What later steps and the user add to the rows: a rewrite would lose the digest.
  Exec("commondoc", "update t_file set md5 = 'd41d8cd98f00b204e9800998ecf8427e', duplicate = 1, tags = 'red', "
                    "content_status = 1");
  // Taken after the update, so the comparison covers the planted digest, tags and status as well.
  const auto before = AllRows();

  // Without this step the second walk would be skipped as too recent, and the comparison would
  // hold without testing anything.
  clock_.Advance(5);
  Walk();
  EXPECT_EQ(AllRows(), before) << "an unchanged tree writes nothing";

  SetMtime(tree_ + "/sub/b.txt", 1600000500);
  clock_.Advance(5);
  Walk();
  auto rows = Rows("commondoc");
  ASSERT_EQ(rows.size(), 2u);
  // before is indexed by category and then by row; index 0 is commondoc, where a.docx sorts ahead
  // of sub/b.txt.
  EXPECT_EQ(rows[0], before[0][0]) << "a.docx is untouched";
  const bean::FileInfo& changed = rows[1];
  // The same internal id means the row was updated in place, not deleted and inserted anew.
  EXPECT_EQ(changed.InternalId, before[0][1].InternalId);
  EXPECT_EQ(changed.ModifyTime, 1600000500);
  EXPECT_EQ(changed.Md5, "");
  // Back from the planted 1 to the starting value of a txt file, which is not in the second setup
  // list.
  EXPECT_EQ(changed.ContentStatus, 4);
  EXPECT_EQ(changed.Duplicate, 1);
  EXPECT_EQ(changed.Tags, "red");
}

TEST_F(WalkTest, AFolderWalkedWithinTheLastSecondIsSkippedAndEachWalkIsRecorded) {
  SaveSetup({"docx"}, {"docx"});
  config_->UpdateDocScanFolders({tree_});
  Write("a.docx", "a");
  Walk();
  EXPECT_EQ(config_->GetIndexedTime(tree_), TestClock::kStart);

  Write("b.docx", "b");
  Walk();  // the same second
  EXPECT_THAT(RelIds("commondoc"), ElementsAre("a.docx"));

  // One second is enough: the walk runs at kStart + 1 against a recorded kStart.
  clock_.Advance(1);
  Walk();
  EXPECT_THAT(RelIds("commondoc"), ElementsAre("a.docx", "b.docx"));
  EXPECT_EQ(config_->GetIndexedTime(tree_), TestClock::kStart + 1);

  config_->UpdateIndexTime(tree_, TestClock::kStart + 100);  // recorded in the future
  Write("c.docx", "c");
  // The clock now stands at kStart + 2, which is 98 seconds before the recorded time, so the
  // folder is skipped and c.docx stays out.
  clock_.Advance(1);
  Walk();
  EXPECT_THAT(RelIds("commondoc"), ElementsAre("a.docx", "b.docx"));
}

TEST_F(WalkTest, CustomFoldersAreWalkedAloneInTheirOrder) {
  SaveSetup({"docx"}, {"docx"});
  Write("one/a.docx", "a");
  Write("two/b.docx", "b");
  Write("three/c.docx", "c");
  // The trailing slash of the second folder must not show up as a double slash in the ids. Folder
  // three is not named, so c.docx gets no row.
  Walk({tree_ + "/two", tree_ + "/one/"});
  EXPECT_THAT(RelIds("commondoc"), ElementsAre("one/a.docx", "two/b.docx"));
}

TEST_F(WalkTest, ManyEntriesAcrossTheWorkerWaitsAreAllWritten) {
  SaveSetup({"docx", "mp3"}, {"docx"});
  for (int i = 0; i < 700; ++i) Write("many/f" + std::to_string(i) + (i % 3 == 0 ? ".mp3" : ".docx"), "x");
  Walk();
  // Of 0 to 699, the multiples of 3 are 0, 3, ... 699, which makes 234 mp3 files and leaves 466
  // docx files.
  EXPECT_EQ(Rows("commondoc").size(), 466u);
  EXPECT_EQ(Rows("audio").size(), 234u);
}

TEST_F(WalkTest, AReRunRewritesExactlyTheChangedAndTheNewEntriesOfManyFolders) {
  SaveSetup({"docx", "mp3"}, {"docx"}, true);
  auto name = [](int i) {
    // A hundred files to a folder: 250 gives f2/n250.docx, and 252 gives f2/n252.mp3.
    return "f" + std::to_string(i / 100) + "/n" + std::to_string(i) + (i % 3 == 0 ? ".mp3" : ".docx");
  };
  for (int i = 0; i < 900; ++i) Write(name(i), "x");
  Walk();
  ASSERT_EQ(Rows("commondoc").size() + Rows("audio").size(), 900u);
  ASSERT_EQ(Rows("folder").size(), 9u);
  // Marks each row, so that after the second walk a missing mark shows a row that was rewritten or
  // is new.
  for (std::string_view cati : {"commondoc", "audio", "folder"}) Exec(cati, "update t_file set md5 = 'kept'");

  std::set<std::string> expected_rewritten;
  // Picks 0, 7, ... 896, which is 129 files spread over all nine folders and both file categories.
  for (int i = 0; i < 900; i += 7) {
    SetMtime(tree_ + "/" + name(i), 1500000000 + i);
    expected_rewritten.insert(name(i));
  }
  for (int i = 900; i < 960; ++i) {
    Write(name(i), "new");
    expected_rewritten.insert(name(i));
  }
  expected_rewritten.insert("f9");  // the new folder
  // Changing the time of a file leaves its folder's time alone, so f0 has to be touched itself to
  // count as changed. Folders f1 to f8 must keep their mark.
  SetMtime(tree_ + "/f0", 1600000000);
  expected_rewritten.insert("f0");
  clock_.Advance(5);
  Walk();

  std::set<std::string> rewritten;
  std::size_t rows = 0;
  for (std::string_view cati : {"commondoc", "audio", "folder"}) {
    for (const bean::FileInfo& r : Rows(cati)) {
      ++rows;
      if (r.Md5 != "kept") rewritten.insert(r.Id.substr(tree_.size() + 1));
    }
  }
  // 960 files and 10 folders: a changed entry must not leave a second row behind.
  EXPECT_EQ(rows, 960u + 10u);
  // Equality of the sets checks both directions, with no change missed and no unchanged row
  // written. That is 129 + 60 + 2 = 191 entries.
  EXPECT_EQ(rewritten, expected_rewritten);
}

// A bind mount of an ancestor inside the tree makes a real folder loop; it needs a mount
// namespace of the test's own (root with CAP_SYS_ADMIN), and is skipped elsewhere.
TEST_F(WalkTest, AFolderReachedAgainThroughABindMountIsNotEnteredAgain) {
  // A new namespace can still pass mounts on to the one it was copied from, so all mounts are made
  // private first; otherwise the bind mount below could appear outside the test.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no mount namespace here";
  }
  SaveSetup({"docx"}, {"docx"});
  Write("a/x.docx", "x");
  const std::string loop = Folder("a/b/loop");
  ASSERT_EQ(::mount((tree_ + "/a").c_str(), loop.c_str(), nullptr, MS_BIND, nullptr), 0);
  // Makes sure the mount shows the content of a, or the test would pass on an empty folder.
  ASSERT_TRUE(std::filesystem::exists(loop + "/x.docx"));

  Walk();

  // Detached before the row checks, so that removing the tree later does not reach a through the
  // mount.
  EXPECT_EQ(::umount2(loop.c_str(), MNT_DETACH), 0);
  EXPECT_THAT(RelIds("commondoc"), ElementsAre("a/x.docx"));
  // The mount point gets no folder row of its own either.
  EXPECT_THAT(RelIds("folder"), ElementsAre("a", "a/b"));
}

}  // namespace
}  // namespace quorvel::fileindex
