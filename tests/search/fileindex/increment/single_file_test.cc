// The single-file name index over real stores and files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "search/fileindex/index_fixture.h"
#include "search/fileindex/index_single_file_name.h"

namespace quorvel::fileindex {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Tests share one IndexSingleFileName per test through Single(). It is built on the first call,
// because stores_ and setup_ exist only once SetUp has run. Keeping the same object lets a test
// index a file, change the setup or the file, and index again with whatever the object still
// holds.
class SingleFileTest : public testing::IndexTest {
 protected:
  IndexSingleFileName& Single() {
    if (!single_) single_ = std::make_unique<IndexSingleFileName>(IndexSingleFileName::Deps{*stores_, *setup_});
    return *single_;
  }
  std::unique_ptr<IndexSingleFileName> single_;
};

TEST_F(SingleFileTest, AdmitsFilesByTypeAndFolderAsTheWalkDoes) {
  SaveSetup({"docx", "txt", "mp3"}, {"docx", "txt"}, true, {tree_ + "/private"});
  config::SetupConfig setup = setup_->GetSetup();
  setup.IncludeFolders = {tree_ + "/only-here"};  // the included folders are not tested
  setup_->SetSetup(setup);
  struct Case {
    std::string rel;
    bool indexed;
  } cases[] = {
      {"anywhere/report.docx", true},        {"anywhere/Upper.DOCX", true},   {"anywhere/song.mp3", true},
      {"anywhere/image.png", false},         {"private/secret.docx", false},  {".Trash-0/files/old.docx", false},
      {"$RECYCLE.BIN/x.docx", false},        {"anywhere/~$owner.docx", false}, {"anywhere/noext", false},
      {"anywhere/folder.docx/inner.txt", true},
  };
  // IndexFile answers true only when it wrote a row, so each file is created just before its call.
  // "folder.docx/inner.txt" is admitted as a txt: a dot in a folder name plays no part.
  for (const Case& c : cases) {
    const std::string path = Write(c.rel, "text");
    EXPECT_EQ(Single().IndexFile(path), c.indexed) << c.rel;
  }
  EXPECT_FALSE(Single().IndexFile(tree_ + "/anywhere/missing.docx"));
  EXPECT_FALSE(Single().IndexFile(Folder("anywhere/a-folder.docx")));  // not a regular file
  // Rows come ordered by id, and the capital "U" sorts before "f" and "r".
  EXPECT_THAT(RelIds("commondoc"), ElementsAre("anywhere/Upper.DOCX", "anywhere/folder.docx/inner.txt",
                                               "anywhere/report.docx"));
  EXPECT_THAT(RelIds("audio"), ElementsAre("anywhere/song.mp3"));
  const auto rows = Rows("audio");
  EXPECT_EQ(rows[0].ContentStatus, 4);  // no content type
}

TEST_F(SingleFileTest, AnUnchangedFileIsNotWrittenAgainAndAChangedOneKeepsItsTags) {
  SaveSetup({"txt"}, {"txt"});
  const std::string path = Write("a.txt", "one", 1600000000);
  ASSERT_TRUE(Single().IndexFile(path));
  // Plants the values of a finished content run and a tag, leaving time and size alone, so the
  // file still counts as unchanged and the later checks can tell reset columns from kept ones.
  Exec("commondoc", "update t_file set md5 = 'abc', content_status = 1, duplicate = 1, tags = 'red' where id = ?", {path});
  EXPECT_FALSE(Single().IndexFile(path));
  EXPECT_FALSE(Single().IndexFile(tree_ + "//./a.txt"));  // the same id once cleaned

  // Both the time (100 s later) and the size (3 to 4 bytes) differ from the row now.
  Write("a.txt", "two!", 1600000100);
  ASSERT_TRUE(Single().IndexFile(path));
  const auto rows = Rows("commondoc");
  ASSERT_EQ(rows.size(), 1u);
  // The checksum and content status describe the old content, so they start over, while duplicate
  // and tags survive the rewrite.
  EXPECT_EQ(rows[0].Md5, "");
  EXPECT_EQ(rows[0].ContentStatus, 0);
  EXPECT_EQ(rows[0].ModifyTime, 1600000100);
  EXPECT_EQ(rows[0].Size, 4);
  EXPECT_EQ(rows[0].Duplicate, 1);
  EXPECT_EQ(rows[0].Tags, "red");
}

TEST_F(SingleFileTest, ASavedSetupCountsAtOnce) {
  SaveSetup({"txt"}, {"txt"});
  const std::string pdf = Write("new-type.pdf", "x");
  const std::string moved = Write("later-excluded/a.txt", "x");
  EXPECT_FALSE(Single().IndexFile(pdf));
  SaveSetup({"txt", "pdf"}, {"txt"}, true, {tree_ + "/later-excluded"});
  EXPECT_TRUE(Single().IndexFile(pdf));
  // A txt that the first setup would have admitted; only the folder excluded since then keeps it
  // out.
  EXPECT_FALSE(Single().IndexFile(moved));
  EXPECT_THAT(RelIds("others"), IsEmpty());
}

}  // namespace
}  // namespace quorvel::fileindex
