
/*
 * Checks the table of indexed folders: which rows it holds and what index time it reports for a
 * path. UpdateDocScanFolders makes the rows match a list, UpdateIndexTime changes a row that
 * exists, and GetIndexedTime reads it back. AllRows bypasses these calls and selects the rows
 * directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "service/config/config_fixture.h"
#include "util/fields/field.h"

namespace quorvel::config {
namespace {

using ::testing::ElementsAre;
using testing::ConfigStoreTest;

// The defaults of -1 differ from the 0 of a new row, so a column that was not read would show in
// the comparison.
struct FolderRow {
  std::string FullPath;
  std::int64_t HasContent = -1;
  std::int64_t IndexTime = -1;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("FullPath", "full_path", &FolderRow::FullPath),
                      Make("HasContent", "has_content", &FolderRow::HasContent),
                      Make("IndexTime", "index_time", &FolderRow::IndexTime)};
  }
  bool operator==(const FolderRow&) const = default;
};

// gtest finds this by argument lookup and prints rows readably when a comparison fails.
void PrintTo(const FolderRow& r, std::ostream* os) {
  *os << "{" << r.FullPath << ", " << r.HasContent << ", " << r.IndexTime << "}";
}

class FoldersTest : public ConfigStoreTest {
 protected:
  std::vector<FolderRow> AllRows() {
    std::vector<FolderRow> rows;
    ConfigStore().CommonSelect("select full_path, has_content, index_time from t_folder order by rowid", {}, rows);
    return rows;
  }
};

TEST_F(FoldersTest, AFolderWithoutARowWasNeverIndexed) {
  EXPECT_EQ(table_->GetIndexedTime("/home/u/a"), 99999999);
  table_->UpdateIndexTime("/home/u/a", 1700000000);
  // Updating the time of an unlisted folder adds no row, so it still reports 99999999.
  EXPECT_TRUE(AllRows().empty());
  EXPECT_EQ(table_->GetIndexedTime("/home/u/a"), 99999999);
}

TEST_F(FoldersTest, KeepsExactlyTheListedFoldersAndTheirTimes) {
  table_->UpdateDocScanFolders({"/a", "/b"});
  EXPECT_THAT(AllRows(), ElementsAre(FolderRow{"/a", 0, 0}, FolderRow{"/b", 0, 0}));

  table_->UpdateIndexTime("/a", 1700000000);
  EXPECT_EQ(table_->GetIndexedTime("/a"), 1700000000);
  // A listed folder not indexed yet reports 0, unlike the 99999999 of an unlisted one.
  EXPECT_EQ(table_->GetIndexedTime("/b"), 0);
  EXPECT_EQ(table_->GetIndexedTime("/A"), 99999999);

  // "/a" keeps its row and time, "/b" goes, and the new folders follow. "/a/" gets its own row
  // because paths are compared as text.
  table_->UpdateDocScanFolders({"/c", "/a", "/a/"});
  EXPECT_THAT(AllRows(),
              ElementsAre(FolderRow{"/a", 0, 1700000000}, FolderRow{"/c", 0, 0}, FolderRow{"/a/", 0, 0}));

  table_->UpdateDocScanFolders({});
  EXPECT_TRUE(AllRows().empty());
}

TEST_F(FoldersTest, PathsAreBoundNotSpliced) {
  const std::string odd = "/a'); delete from t_folder; --";
  table_->UpdateDocScanFolders({"/keep", odd});
  table_->UpdateIndexTime(odd, 5);
  EXPECT_EQ(table_->GetIndexedTime(odd), 5);
  EXPECT_EQ(table_->GetIndexedTime("/keep"), 0);
}

}  // namespace
}  // namespace quorvel::config
