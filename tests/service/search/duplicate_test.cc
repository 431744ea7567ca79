#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "search_fixture.h"
#include "service/duplicate.h"
#include "service/duplicate_merge.h"
#include "util/base/error.h"
#include "util/fs/hash.h"

namespace quorvel::service {
namespace {

using bean::FileInfo;
using testing::Row;
using testing::SearchStoresTest;

FileInfo Info(const std::string& id, std::int64_t time, const std::string& md5, std::int64_t duplicate) {
  FileInfo f;
  f.Id = id;
  f.ModifyTime = time;
  f.Md5 = md5;
  f.Duplicate = duplicate;
  return f;
}

struct MergeCase {
  const char* name;
  std::vector<FileInfo> rows;
  std::string merge;
  std::vector<std::string> kept;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class RemoveDuplicateTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(RemoveDuplicateTest, KeepsTheNewestOfEachGroupAndStampsTheCategory) {
  const auto kept = RemoveDuplicate(GetParam().rows, GetParam().merge, "video");
  std::vector<std::string> ids;
  for (const auto& f : kept) {
    ids.push_back(f.Id);
    EXPECT_EQ(f.FileCati, "video");
    EXPECT_EQ(f.DupRemove, "");
  }
  EXPECT_EQ(ids, GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemoveDuplicateTest,
    ::testing::Values(
        MergeCase{"first_of_the_newest",
                  {Info("a", 10, "m", 1), Info("b", 30, "m", 1), Info("c", 30, "m", 1)},
                  "1",
                  {"b"}},
        MergeCase{"no_merge_keeps_all",
                  {Info("a", 10, "m", 1), Info("b", 30, "m", 1)},
                  "0",
                  {"a", "b"}},
        MergeCase{"unflagged_rows_never_merge",
                  {Info("a", 10, "m", 0), Info("b", 30, "m", 0)},
                  "1",
                  {"a", "b"}},
        MergeCase{"empty_digest_never_merges",
                  {Info("a", 10, "", 1), Info("b", 30, "", 1)},
                  "1",
                  {"a", "b"}},
        MergeCase{"groups_apart_keep_page_order",
                  {Info("a", 5, "x", 1), Info("b", 9, "y", 1), Info("c", 7, "x", 1), Info("d", 1, "", 0),
                   Info("e", 2, "y", 1), Info("f", 3, "z", 1)},
                  "1",
                  {"b", "c", "d", "f"}},
        MergeCase{"empty_page", {}, "1", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Real files, indexed with the digests they had at the last run.
class SelectDuplicateTest : public SearchStoresTest {
 protected:
  void SetUp() override {
    SearchStoresTest::SetUp();
    if (HasFatalFailure()) return;
    files_ = dir_ + "/files";
    std::filesystem::create_directories(files_);
    md5_ = Index("ref.txt", "same text", 10);
    Index("copy1.txt", "same text", 40);
    Index("copy2.doc", "same text", 30);
    Index("copy_3.txt", "same text", 20);
    Index("edited.txt", "same text", 50);
    Write("edited.txt", "edited since the last run");
    Index("other.txt", "different", 60);
  }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(files_ + "/" + name, std::ios::binary) << text;
  }

  // Writes the file and its row, with the digest of its text now.
  std::string Index(const std::string& name, const std::string& text, std::int64_t time) {
    Write(name, text);
    const std::string id = files_ + "/" + name;
    auto md5 = fs::HashFileMd5(id);
    EXPECT_TRUE(md5);
    Add("commondoc", {id, time, static_cast<std::int64_t>(text.size()),
                      name.substr(name.rfind('.') + 1), *md5, 1, 1});
    return *md5;
  }

  DuplicateSearchInfo Request() const {
    DuplicateSearchInfo r;
    r.Id = files_ + "/ref.txt";
    r.Count = "100";
    r.From = "0";
    return r;
  }

  std::vector<std::string> Names(const std::optional<std::vector<FileInfo>>& rows) const {
    std::vector<std::string> names;
    if (rows) for (const auto& f : *rows) names.push_back(f.FileName);
    return names;
  }

  std::string files_;
  std::string md5_;
};

using Names = std::vector<std::string>;

TEST_F(SelectDuplicateTest, ListsTheOtherFilesThatStillHaveTheSameContent) {
  auto got = SelectDuplicate(*stores_, "commondoc", Request());
  ASSERT_TRUE(got);
  EXPECT_THAT(Names(got), ::testing::UnorderedElementsAre("copy1.txt", "copy2.doc", "copy_3.txt"));
  for (const auto& f : *got) {
    EXPECT_EQ(f.FileCati, "commondoc");
    EXPECT_EQ(f.Md5, md5_);
  }
}

TEST_F(SelectDuplicateTest, AnUncleanReferencePathIsCleanedForHashingOnly) {
  DuplicateSearchInfo r = Request();
  r.Id = files_ + "/./sub/../ref.txt";
  // the row of ref.txt itself differs from the id as given, so it is listed too
  EXPECT_THAT(Names(SelectDuplicate(*stores_, "commondoc", r)),
              ::testing::UnorderedElementsAre("ref.txt", "copy1.txt", "copy2.doc", "copy_3.txt"));
}

struct ListingCase {
  const char* name;
  std::function<void(DuplicateSearchInfo&)> set;
  Names names;  // in this order
};

void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

class ListingCaseTest : public SelectDuplicateTest, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(ListingCaseTest, FiltersOrdersAndPages) {
  DuplicateSearchInfo r = Request();
  GetParam().set(r);
  EXPECT_EQ(Names(SelectDuplicate(*stores_, "commondoc", r)), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListingCaseTest,
    ::testing::Values(
        ListingCase{"newest_first",
                    [](auto& r) {
                      r.SortField = "modify_time";
                      r.SortOrder = "DESC";
                    },
                    {"copy1.txt", "copy2.doc", "copy_3.txt"}},
        ListingCase{"ascending_by_default", [](auto& r) { r.SortField = "modify_time"; },
                    {"copy_3.txt", "copy2.doc", "copy1.txt"}},
        ListingCase{"by_name_asc",
                    [](auto& r) {
                      r.SortField = "file_name";
                      r.SortOrder = "Asc";
                    },
                    {"copy1.txt", "copy2.doc", "copy_3.txt"}},
        ListingCase{"paged",
                    [](auto& r) {
                      r.SortField = "modify_time";
                      r.From = "1";
                      r.Count = "1";
                    },
                    {"copy2.doc"}},
        ListingCase{"name_wildcard", [](auto& r) { r.FileName = "y_."; }, {"copy1.txt", "copy2.doc"}},
        ListingCase{"types",
                    [](auto& r) {
                      r.FileExts = {"doc"};
                    },
                    {"copy2.doc"}},
        ListingCase{"time_range",
                    [](auto& r) {
                      r.SortField = "modify_time";
                      r.MinModifyTime = "20";
                      r.MaxModifyTime = "30";
                    },
                    {"copy_3.txt", "copy2.doc"}},
        // the edited file still carries the old digest in its row but is left out
        ListingCase{"edited_left_out", [](auto& r) { r.FileName = "edited"; }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectDuplicateTest, NoListWhenTheReferenceCannotBeHashedOrNothingMatches) {
  DuplicateSearchInfo missing = Request();
  missing.Id = files_ + "/gone.txt";
  EXPECT_EQ(SelectDuplicate(*stores_, "commondoc", missing), std::nullopt);

  DuplicateSearchInfo folder = Request();
  folder.Id = files_;
  EXPECT_EQ(SelectDuplicate(*stores_, "commondoc", folder), std::nullopt);

  DuplicateSearchInfo unique = Request();
  unique.Id = files_ + "/other.txt";
  EXPECT_EQ(SelectDuplicate(*stores_, "commondoc", unique), std::nullopt);
}

TEST_F(SelectDuplicateTest, AnUnknownCategoryIsAStoreFailure) {
  EXPECT_THROW(SelectDuplicate(*stores_, "files", Request()), StoreError);
}

struct RefusedCase {
  const char* name;
  std::function<void(DuplicateSearchInfo&)> set;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedListingTest : public SelectDuplicateTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedListingTest, IsAStoreFailure) {
  DuplicateSearchInfo r = Request();
  GetParam().set(r);
  EXPECT_THROW(SelectDuplicate(*stores_, "commondoc", r), StoreError);
  EXPECT_FALSE(ErrorLogLines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedListingTest,
    ::testing::Values(RefusedCase{"no_from", [](auto& r) { r.From = ""; }},
                      RefusedCase{"no_count", [](auto& r) { r.Count = ""; }},
                      RefusedCase{"count_word", [](auto& r) { r.Count = "all"; }},
                      RefusedCase{"sort_by_expression", [](auto& r) { r.SortField = "size; drop table t_file"; }},
                      RefusedCase{"sort_by_unknown_column", [](auto& r) { r.SortField = "content"; }},
                      RefusedCase{"sort_order_other", [](auto& r) {
                                    r.SortField = "size";
                                    r.SortOrder = "desc, id";
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::service
