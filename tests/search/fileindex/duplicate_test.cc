#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "search/fileindex/index_duplicate.h"
#include "search/fileindex/index_file_name.h"
#include "search/fileindex/index_fixture.h"

namespace quorvel::fileindex {
namespace {

using testing::IndexTest;

constexpr const char* kSameMd5 = "f8aeb3a8368e8d146968c49124a2dd98";  // "same-content"
constexpr const char* kDiffMd5 = "62107de9564710acdc8997a1a8170613";  // "diff-content", the same size

// Digest and flag of a row, by id relative to the tree.
using Marks = std::map<std::string, std::pair<std::string, std::int64_t>>;

class DuplicateTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    SaveSetup({"docx", "txt", "jpg"}, {"docx"});
  }

  void WalkAndTick() {
    Walk();
    clock_.Advance(2);
  }

  void CheckAll() {
    IndexDuplicate duplicates(Indexer());
    for (std::string_view cati : {"commondoc", "image"}) duplicates.CheckDuplicate(cati);
  }

  Marks MarksOf(std::string_view cati) const {
    Marks marks;
    for (const auto& r : Rows(cati)) marks[r.Id.substr(tree_.size() + 1)] = {r.Md5, r.Duplicate};
    return marks;
  }
};

TEST_F(DuplicateTest, EqualContentsOfSharedSizeAreFlaggedWithinOneCategory) {
  Write("a/same.docx", "same-content");
  Write("b/copy-with-other-name.txt", "same-content");
  Write("diff.docx", "diff-content");           // same size, other content
  Write("unique.docx", "a size nobody else has");
  Write("empty1.docx", "");
  Write("empty2.docx", "");
  Write("pic.jpg", "same-content");             // equal bytes, but another category
  WalkAndTick();

  CheckAll();

  EXPECT_EQ(MarksOf("commondoc"), (Marks{{"a/same.docx", {kSameMd5, 1}},
                                         {"b/copy-with-other-name.txt", {kSameMd5, 1}},
                                         {"diff.docx", {kDiffMd5, 0}},
                                         {"empty1.docx", {"", 0}},
                                         {"empty2.docx", {"", 0}},
                                         {"unique.docx", {"", 0}}}));
  EXPECT_EQ(MarksOf("image"), (Marks{{"pic.jpg", {"", 0}}}));
}

TEST_F(DuplicateTest, FlagsFollowTheContentsFromRunToRun) {
  Write("one.docx", "same-content");
  Write("two.docx", "same-content");
  Write("three.docx", "diff-content");
  WalkAndTick();
  CheckAll();
  ASSERT_EQ(MarksOf("commondoc")["two.docx"], std::make_pair(std::string(kSameMd5), std::int64_t{1}));

  // two.docx now holds what three.docx holds: the walk clears its digest, it is hashed again,
  // and the old pair's flag goes.
  Write("two.docx", "diff-content", 1600000777);
  WalkAndTick();
  CheckAll();
  EXPECT_EQ(MarksOf("commondoc"), (Marks{{"one.docx", {kSameMd5, 0}},
                                         {"three.docx", {kDiffMd5, 1}},
                                         {"two.docx", {kDiffMd5, 1}}}));

  // A removed row takes its partner's flag with it.
  std::filesystem::remove(tree_ + "/three.docx");
  Exec("commondoc", "delete from t_file where id = ?", {tree_ + "/three.docx"});
  CheckAll();
  EXPECT_EQ(MarksOf("commondoc")["two.docx"], std::make_pair(std::string(kDiffMd5), std::int64_t{0}));
}

TEST_F(DuplicateTest, UnreadableFilesAreTriedOnceAndThePassGoesOnPastThem) {
  // More than a page of rows whose files cannot be read, all of the shared size 12, written
  // before the real pair.
  for (int i = 0; i < 1001; ++i) {
    Exec("commondoc", "insert into t_file(id, file_name, modify_time, size, ext) values(?, ?, 1, 12, 'docx')",
         {tree_ + "/gone/" + std::to_string(i) + ".docx", std::to_string(i) + ".docx"});
  }
  Write("x.docx", "same-content");
  Write("y.docx", "same-content");
  WalkAndTick();

  CheckAll();

  auto marks = MarksOf("commondoc");
  EXPECT_EQ(marks["x.docx"], std::make_pair(std::string(kSameMd5), std::int64_t{1}));
  EXPECT_EQ(marks["y.docx"], std::make_pair(std::string(kSameMd5), std::int64_t{1}));
  EXPECT_EQ(marks["gone/1000.docx"], std::make_pair(std::string(), std::int64_t{0}));
}

}  // namespace
}  // namespace quorvel::fileindex
