// The shared event list and the change-record files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "event_queue.h"
#include "record_file.h"
#include "support/scratch_dir.h"

namespace watchd {
namespace {

using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;

TEST(EventQueueTest, OneLinePerDistinctActionTimeAndPathInArrivalOrder) {
  EventQueue queue;
  queue.Queue(ChangeAction::kModified, "/d/a.doc", 100, "");
  queue.Queue(ChangeAction::kModified, "/d/a.doc", 100, "");  // same second: a duplicate
  queue.Queue(ChangeAction::kModified, "/d/a.doc", 101, "");
  queue.Queue(ChangeAction::kAdded, "/d/a.doc", 101, "");     // another action: no duplicate
  queue.Queue(ChangeAction::kRenamed, "/d/Report, final.doc", 102, "/d/old,name.doc");
  // Five changes were queued and one was a duplicate.
  EXPECT_EQ(queue.Size(), 4u);
  // Fields are the action number, path, time and old path, which is empty except for a rename.
  // Commas inside a path become %2C, so a line can be split at its commas.
  EXPECT_EQ(queue.TakeText(),
            "3,/d/a.doc,100,\r\n"
            "3,/d/a.doc,101,\r\n"
            "1,/d/a.doc,101,\r\n"
            "4,/d/Report%2C final.doc,102,/d/old%2Cname.doc\r\n");
  // Taking the text also empties the queue.
  EXPECT_EQ(queue.TakeText(), "");
  // A flushed change takes part in no later duplicate test.
  queue.Queue(ChangeAction::kModified, "/d/a.doc", 100, "");
  EXPECT_EQ(queue.TakeText(), "3,/d/a.doc,100,\r\n");
}

TEST(EventQueueTest, TextHandedBackGoesOutFirstWithTheNextFlush) {
  EventQueue queue;
  queue.Queue(ChangeAction::kAdded, "/d/b.doc", 5, "");
  // Handed back after b.doc was queued, yet it goes out first because it holds older changes.
  queue.PutBack("1,/d/a.doc,4,\r\n");
  EXPECT_EQ(queue.TakeText(), "1,/d/a.doc,4,\r\n1,/d/b.doc,5,\r\n");
}

TEST(EventQueueTest, UnwrittenTextIsBoundedByDroppingItsOldestLines) {
  EventQueue queue;
  // A line is 5 + 1000 + 9 = 1014 bytes, so the remainder test below shows up a cut in mid-line.
  const std::string line = "1,/d/" + std::string(1000, 'x') + ".doc,5,\r\n";
  std::string text;
  while (text.size() <= EventQueue::kMaxUnwrittenBytes) text += line;
  // The text is already over the limit by at most one line, and the second call adds another, so
  // both calls have to trim.
  queue.PutBack(text);
  queue.PutBack(line);
  const std::string kept = queue.TakeText();
  EXPECT_LE(kept.size(), EventQueue::kMaxUnwrittenBytes);
  EXPECT_EQ(kept.size() % line.size(), 0u);  // whole lines only
}

TEST(RecordFileTest, WritesADoneFileAndNeverReplacesAnEarlierOne) {
  ScratchDir dir;
  ASSERT_TRUE(WriteChangeRecordFile(dir.path(), "1,/d/a.doc,4,\r\n"));
  ASSERT_TRUE(WriteChangeRecordFile(dir.path(), "1,/d/b.doc,4,\r\n"));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  // The sort is by text, so the content checks below also require the later file to have the later
  // name.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  // MatchesRegex covers the whole name, so a leftover file without the .done ending fails here.
  for (const auto& name : names) EXPECT_THAT(name, ::testing::MatchesRegex("QV_FILEMGR_[0-9]+\\.txt\\.done"));
  EXPECT_EQ(ReadText(dir / names[0]), "1,/d/a.doc,4,\r\n");
  EXPECT_EQ(ReadText(dir / names[1]), "1,/d/b.doc,4,\r\n");
  // Only the owner may read and write the file, mode 0600.
  EXPECT_EQ(std::filesystem::status(dir / names[0]).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(RecordFileTest, AMissingOutputFolderIsAFailure) {
  ScratchDir dir;
  // The folder is not created on demand.
  EXPECT_FALSE(WriteChangeRecordFile(dir / "missing", "1,/d/a.doc,4,\r\n"));
}

}  // namespace
}  // namespace watchd
