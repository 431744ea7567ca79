// Change-record lines and files applied to real stores: created, modified and renamed files,
// names with commas, the order of the files and the content indexer's wake.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "search/fileindex/increment/change_record.h"
#include "search/fileindex/increment/change_records.h"
#include "search/fileindex/increment/increment.h"
#include "search/fileindex/index_fixture.h"
#include "search/fileindex/index_single_file_name.h"
#include "support/scratch_dir.h"

namespace quorvel::fileindex::increment {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using quorvel::testing::WriteText;

TEST(ParseChangeLineTest, FourFieldsAndAKnownActionMakeARecord) {
  // A line is action, path, a third field and extra, where extra holds the old path of a rename.
  // Commas, percent signs and line breaks inside a path are percent-encoded, so splitting at
  // commas must come before decoding: "%2C" then yields a comma without adding a field.
  struct Case {
    const char* line;
    bool parsed;
    ChangeAction action;
    const char* path;
    const char* extra;
  } cases[] = {
      {"1,/d/a.doc,5,", true, ChangeAction::kCreated, "/d/a.doc", ""},
      {"2,/d/a.doc,5,", true, ChangeAction::kDeleted, "/d/a.doc", ""},
      {"3,/d/a.doc,5,", true, ChangeAction::kModified, "/d/a.doc", ""},
      {"4,/d/new.doc,5,/d/old.doc", true, ChangeAction::kRenamed, "/d/new.doc", "/d/old.doc"},
      {"1,/d/Report%2C final%25.doc,5,", true, ChangeAction::kCreated, "/d/Report, final%.doc", ""},
      {"4,/d/a%0Ab.doc,5,/d/c%0D%0A.doc", true, ChangeAction::kRenamed, "/d/a\nb.doc", "/d/c\r\n.doc"},
      {"1,/d/Report, final.doc,5,", false, {}, "", ""},  // an unescaped comma: five fields
      {"1,/d/a.doc,5", false, {}, "", ""},
      {"5,/d/a.doc,5,", false, {}, "", ""},
      {"01,/d/a.doc,5,", false, {}, "", ""},
      {"", false, {}, "", ""},
  };
  for (const Case& c : cases) {
    auto record = ParseChangeLine(c.line);
    ASSERT_EQ(record.has_value(), c.parsed) << c.line;
    // Refused lines have only placeholders in the remaining columns, so there is nothing more to
    // compare.
    if (!record) continue;
    EXPECT_EQ(record->action, c.action) << c.line;
    EXPECT_EQ(record->path, c.path) << c.line;
    EXPECT_EQ(record->extra, c.extra) << c.line;
  }
}

TEST(ReadChangeLinesTest, SplitsAtLineFeedsAndStopsAtAnOverlongLine) {
  quorvel::testing::ScratchDir dir;
  // Mixes both line endings and leaves the last line open: a carriage return is dropped and the
  // unfinished line still counts. The content is not judged here, as "last,line" shows.
  const std::string file = dir.Write("r.done", "1,/a,5,\r\n3,/b,5,\nlast,line");
  // Starts as true to show that the call itself sets it to false.
  bool too_long = true;
  auto lines = ReadChangeLines(file, too_long);
  ASSERT_TRUE(lines);
  EXPECT_FALSE(too_long);
  EXPECT_THAT(*lines, ElementsAre("1,/a,5,", "3,/b,5,", "last,line"));

  // The middle line is longer than kMaxLineBytes. The line before it is kept, and the valid "/c"
  // line after it is not read.
  const std::string longer = dir.Write("l.done", "1,/a,5,\r\n1,/" + std::string(kMaxLineBytes, 'x') + ",5,\r\n1,/c,5,\r\n");
  lines = ReadChangeLines(longer, too_long);
  ASSERT_TRUE(lines);
  EXPECT_TRUE(too_long);
  EXPECT_THAT(*lines, ElementsAre("1,/a,5,"));
  EXPECT_FALSE(ReadChangeLines(dir / "missing.done", too_long));
}

TEST(GetMonitorFileTest, TheLastFinishedRegularFileByName) {
  quorvel::testing::ScratchDir dir;
  EXPECT_EQ(GetMonitorFile(dir.path()), "");
  dir.Write("QV_FILEMGR_1700000000.txt.done", "");
  dir.Write("QV_FILEMGR_1700000020.txt.done", "");
  dir.Write("QV_FILEMGR_1700000030.txt", "");  // still being written
  // A directory and a symbolic link carry the latest names, so a choice by name alone would pick
  // one of them.
  std::filesystem::create_directory(dir / "QV_FILEMGR_1700000040.txt.done");
  std::filesystem::create_symlink(dir / "QV_FILEMGR_1700000000.txt.done", dir / "QV_FILEMGR_1700000050.txt.done");
  EXPECT_EQ(GetMonitorFile(dir.path()), "QV_FILEMGR_1700000020.txt.done");
  // Names in the second argument are passed over, and the next earlier file is taken.
  EXPECT_EQ(GetMonitorFile(dir.path(), {"QV_FILEMGR_1700000020.txt.done"}), "QV_FILEMGR_1700000000.txt.done");
  EXPECT_EQ(GetMonitorFile(dir / "missing"), "");
}

class ChangeRecordsTest : public testing::IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function. Without this check the
    // lines below would go on with members that may not be set.
    if (HasFatalFailure()) return;
    SaveSetup({"txt", "doc", "pdf"}, {"txt", "doc", "pdf"}, false, {tree_ + "/excluded"});
    single_ = std::make_unique<IndexSingleFileName>(IndexSingleFileName::Deps{*stores_, *setup_});
    records_ = std::make_unique<ChangeRecords>(ChangeRecords::Deps{*stores_, *setup_, *single_});
  }

  // An indexed file with extracted text, as a run leaves it; then gone from disk.
  std::string IndexedAndGone(const std::string& rel, const std::string& text) {
    // Builds the state before a rename: index row, text row and no file. The status 1 and the tag
    // 'kept' are marks by which a test can tell a moved row from a newly made one.
    const std::string path = Write(rel, text);
    EXPECT_TRUE(single_->IndexFile(path));
    Exec("commondoc", "update t_file set content_status = 1, tags = 'kept' where id = ?", {path});
    Exec("commondoc", "insert into t_content(id, content) values(?, ?)", {path, text});
    std::filesystem::remove(path);
    return path;
  }

  std::vector<std::string> ContentIds() const {
    std::vector<datastore::testing::IdOnly> rows;
    Store("commondoc").CommonSelect("select id from t_content order by id", {}, rows);
    std::vector<std::string> ids;
    // Cuts off the tree path and the slash after it.
    for (const auto& r : rows) ids.push_back(r.Id.substr(tree_.size() + 1));
    return ids;
  }

  // Declared before records_, which is given *single_, and so destroyed after it.
  std::unique_ptr<IndexSingleFileName> single_;
  std::unique_ptr<ChangeRecords> records_;
};

TEST_F(ChangeRecordsTest, AFileAppliesCreatedModifiedAndRenamedFilesAndLeavesDeletedOnes) {
  const std::string comma = Write("Report, final.txt", "comma");
  const std::string changed = Write("changed.doc", "two", 1600000100);
  // The stored time 1 differs from the file's 1600000100, so the row is out of date although its
  // content counts as extracted.
  Exec("commondoc", "insert into t_file(id, file_name, modify_time, content_status) values(?, 'changed.doc', 1, 1)",
       {changed});
  // There is a row but no file. The record with action 2 must still leave the row in place.
  const std::string deleted = tree_ + "/deleted.txt";
  Exec("commondoc", "insert into t_file(id, file_name, modify_time) values(?, 'deleted.txt', 1)", {deleted});
  const std::string renamed = Write("renamed.pdf", "r");
  const std::string record = dir_ + "/QV_FILEMGR_1.txt.done";
  // Names one file for each kind of record, then a path that does not exist and a line that does
  // not parse. Neither of the last two may stop the rest or add a row.
  WriteText(record, "1," + tree_ + "/Report%2C final.txt,5,\r\n" +  //
                        "3," + changed + ",5,\r\n" +                   //
                        "2," + deleted + ",5,\r\n" +                   //
                        "4," + renamed + ",5,\r\n" +                   // no old path
                        "1," + tree_ + "/missing.txt,5,\r\n" +         //
                        "garbage line\r\n");
  records_->ProcessFilesChangeRecord(record);
  EXPECT_THAT(RelIds("commondoc"), ElementsAre("Report, final.txt", "changed.doc", "deleted.txt", "renamed.pdf"));
  // The new file, the changed one and the renamed one. The deleted, missing and unreadable entries
  // do not count.
  EXPECT_EQ(records_->PendingContentCount(), 3);
  EXPECT_EQ(Rows("commondoc")[1].ContentStatus, 0);  // extracted again
  (void)comma;
}

TEST_F(ChangeRecordsTest, RenamesMoveTheRowOrReplaceItByTheNewPath) {
  struct Case {
    std::string name;
    std::string old_rel;
    std::string new_rel;  // empty: the new file is not there either
    std::vector<std::string> ids;
    std::vector<std::string> content_ids;
    std::int64_t pending;
  } cases[] = {
      // Same extension: the row and its text move; nothing to extract.
      {"moved", "a.txt", "sub/b.txt", {"sub/b.txt"}, {"sub/b.txt"}, 0},
      // Into an excluded folder: the file left the indexed set.
      {"excluded", "a.txt", "excluded/a.txt", {}, {}, 0},
      // Another extension: indexed anew under its own type; the old row goes.
      {"retyped", "a.txt", "a.pdf", {"a.pdf"}, {}, 1},
      // Gone again already: nothing changes.
      {"gone", "a.txt", "", {"a.txt"}, {"a.txt"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one store, so rows, texts and the pending count are cleared before each.
    Exec("commondoc", "delete from t_file");
    Exec("commondoc", "delete from t_content");
    records_->ResetPendingContentCount();
    const std::string old_path = IndexedAndGone(c.old_rel, "harbour text");
    // Remembered to tell a moved row from one deleted and inserted again.
    const auto internal_id = Rows("commondoc")[0].InternalId;
    const std::string new_path = tree_ + "/" + (c.new_rel.empty() ? "nowhere.txt" : c.new_rel);
    // Gives the new file a time of its own, so that the moved row shows whether modify_time was
    // taken from the new path.
    if (!c.new_rel.empty()) Write(c.new_rel, "harbour text", 1600000200);
    records_->ProcessOpRename(new_path, old_path);
    EXPECT_EQ(RelIds("commondoc"), c.ids);
    EXPECT_EQ(ContentIds(), c.content_ids);
    EXPECT_EQ(records_->PendingContentCount(), c.pending);
    if (c.name == "moved") {
      const auto row = Rows("commondoc")[0];
      // The same internal id, status and tag mean that the row itself was updated; only its name
      // and time follow the new file.
      EXPECT_EQ(row.InternalId, internal_id);
      EXPECT_EQ(row.FileName, "b.txt");
      EXPECT_EQ(row.ModifyTime, 1600000200);
      EXPECT_EQ(row.ContentStatus, 1);
      EXPECT_EQ(row.Tags, "kept");
    }
  }
}

TEST_F(ChangeRecordsTest, ARenameWhoseOldFileStillExistsIndexesTheNewOne) {
  // The old file stays on disk, so its row must stay too and the new path gets a second row, as
  // for a copy.
  const std::string old_path = Write("copy-source.txt", "x");
  ASSERT_TRUE(single_->IndexFile(old_path));
  const std::string new_path = Write("copy.txt", "x");
  records_->ProcessOpRename(new_path, old_path);
  EXPECT_THAT(RelIds("commondoc"), ElementsAre("copy-source.txt", "copy.txt"));
}

TEST_F(ChangeRecordsTest, TheTaskAppliesNewestFirstDeletesEachAndWakesTheContentIndexerOnce) {
  const std::string watchbox = dir_ + "/watchbox";
  std::filesystem::create_directories(watchbox);
  const std::string a = Write("a.txt", "a"), b = Write("b.txt", "b");
  WriteText(watchbox + "/QV_FILEMGR_1700000000.txt.done", "1," + a + ",5,\r\n");
  WriteText(watchbox + "/QV_FILEMGR_1700000010.txt.done", "1," + b + ",5,\r\n");
  // Has the latest time but lacks the .done ending, so it must be neither applied nor deleted.
  WriteText(watchbox + "/QV_FILEMGR_1700000020.txt", "1," + b + ",5,\r\n");
  int wakes = 0;
  Increment task({.stores = *stores_,
                  .config = *config_,
                  .setup = *setup_,
                  .single = *single_,
                  .first_run = queues_.first_run,
                  .wake_content = [&] { ++wakes; },
                  .watchbox = watchbox,
                  .clock = clock_});
  // Each call applies a single file. The first takes ...10 and so indexes b.txt alone, the second
  // takes ...00 and adds a.txt.
  ASSERT_TRUE(task.ApplyNewest());
  EXPECT_THAT(RelIds("commondoc"), ElementsAre("b.txt"));
  // An applied file is deleted, or the next call would find it as the newest again.
  EXPECT_FALSE(std::filesystem::exists(watchbox + "/QV_FILEMGR_1700000010.txt.done"));
  ASSERT_TRUE(task.ApplyNewest());
  EXPECT_THAT(RelIds("commondoc"), ElementsAre("a.txt", "b.txt"));
  EXPECT_EQ(wakes, 0);
  // With no finished file left the call returns false, and only then is the content indexer woken,
  // once for both files.
  EXPECT_FALSE(task.ApplyNewest());
  EXPECT_EQ(wakes, 1);
  // Nothing was indexed since the last wake, so another empty call must not wake it again.
  EXPECT_FALSE(task.ApplyNewest());
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(std::filesystem::exists(watchbox + "/QV_FILEMGR_1700000020.txt"));
}

}  // namespace
}  // namespace quorvel::fileindex::increment
