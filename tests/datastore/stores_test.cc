/*
 * Checks how the whole set of category databases is opened together, how a single store is looked
 * up, and how the data folder is derived from a path. Successful opens are compared by store
 * pointer and file path. Failing ones are provoked by removing a database, or a piece of a copied
 * program folder, before InitDs runs. How far a failed opening got is read from the files
 * themselves, since WAL mode leaves a lasting mark in the header of each database that was
 * reached.
 */
#include "datastore/stores.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "datastore/file_cati.h"
#include "datastore/store_fixture.h"

namespace quorvel::datastore {
namespace {

using ::testing::HasSubstr;
using testing::TempStoresTest;
namespace fs = std::filesystem;

class InitDsTest : public TempStoresTest {
 protected:
  // Byte 18 of an SQLite file header is 2 once the file has been opened in WAL mode.
  bool InWalMode(const std::string& file) const {
    std::string header = quorvel::testing::ReadText(StorePath(file)).substr(0, 20);
    // A file shorter than 20 bytes gives a shorter string, so the size is tested before byte 18 is
    // read.
    return header.size() == 20 && header[18] == 2;
  }
};

TEST_F(InitDsTest, OpensTheNineStoresAndFindsThemByExactName) {
  auto opened = InitDs(data_ + "/files.sqlite", testing::kDistBin);
  ASSERT_TRUE(opened) << opened.error().text;
  // Collects pointers, so two categories that shared one store would bring the size below nine.
  std::set<SqliteStore*> distinct;
  for (auto cati : kAllFileCatis) {
    SqliteStore* store = (*opened)->GetDsByFileCati(cati);
    ASSERT_NE(store, nullptr) << cati;
    EXPECT_EQ(store->IndexFilePath(), StorePath(StoreFileName(cati)));
    distinct.insert(store);
  }
  EXPECT_EQ(distinct.size(), 9u);
  EXPECT_EQ((*opened)->GetDsByFileCati("commondoc")->IndexFilePath(), StorePath("files.sqlite"));
  EXPECT_EQ(&(*opened)->ConfigStore(), (*opened)->GetDsByFileCati("commondoc"));
  // A wrong capital, a trailing space and a file's stem are all refused. The two lookups differ in
  // how they refuse: GetDsByFileCati gives null and StoreOf throws.
  for (const char* wrong : {"Commondoc", "all", "", "files", "commondoc "}) {
    EXPECT_EQ((*opened)->GetDsByFileCati(wrong), nullptr) << wrong;
    EXPECT_THROW((*opened)->StoreOf(wrong), StoreError) << wrong;
  }
}

struct MissingCase {
  const char* name;
  std::vector<std::string> removed;
  std::string named;                   // the file the error names
  // Listed in the order of kAllFileCatis, because the test collects them in that order and
  // compares the vectors as they are.
  std::vector<std::string> wal_after;  // the stores opened before the failure
};

class MissingStoreTest : public InitDsTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingStoreTest, StopsAtTheFirstMissingFileInOpeningOrder) {
  for (const auto& f : GetParam().removed) fs::remove(StorePath(f));
  auto opened = InitDs(data_ + "/files.sqlite", testing::kDistBin);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text, "stat " + StorePath(GetParam().named) + ": No such file or directory");
  std::vector<std::string> wal;
  for (auto cati : kAllFileCatis) {
    std::string file = StoreFileName(cati);
    // The removed files are skipped first, as they have no header to read.
    if (fs::exists(StorePath(file)) && InWalMode(file)) wal.push_back(file);
  }
  EXPECT_EQ(wal, GetParam().wal_after);
}

// With two files gone, the error names the one that is opened earlier, whatever the order in
// removed: execute comes before image. In the "image" case others.sqlite exists but is not
// expected in WAL mode, because opening stops before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissingStoreTest,
    ::testing::Values(
        MissingCase{"image",
                    {"image.sqlite"},
                    "image.sqlite",
                    {"files.sqlite", "otherdoc.sqlite", "audio.sqlite", "video.sqlite", "archive.sqlite",
                     "folder.sqlite", "execute.sqlite"}},
        MissingCase{"image_and_others",
                    {"image.sqlite", "others.sqlite"},
                    "image.sqlite",
                    {"files.sqlite", "otherdoc.sqlite", "audio.sqlite", "video.sqlite", "archive.sqlite",
                     "folder.sqlite", "execute.sqlite"}},
        MissingCase{"execute_before_image",
                    {"execute.sqlite", "image.sqlite"},
                    "execute.sqlite",
                    {"files.sqlite", "otherdoc.sqlite", "audio.sqlite", "video.sqlite", "archive.sqlite",
                     "folder.sqlite"}},
        MissingCase{"first", {"files.sqlite"}, "files.sqlite", {}}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return info.param.name; });

struct SetUpCase {
  const char* name;
  const char* removed;   // from a copy of the program folder
  const char* expected;  // part of the error
};

class BrokenSetUpTest : public InitDsTest, public ::testing::WithParamInterface<SetUpCase> {};

TEST_P(BrokenSetUpTest, FailsTheOpenWithAClearError) {
  const std::string bin = testing::CopyBinFolder(dir_);
  // remove_all takes both kinds of victim, the single file simple.so and the whole dict folder.
  fs::remove_all(bin + "/" + GetParam().removed);
  auto opened = InitDs(data_ + "/files.sqlite", bin);
  ASSERT_FALSE(opened);
  // The error begins with the path of files.sqlite because that store is opened first and already
  // needs the extension.
  EXPECT_THAT(opened.error().text, HasSubstr(StorePath("files.sqlite") + ": "));
  EXPECT_THAT(opened.error().text, HasSubstr(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenSetUpTest,
                         ::testing::Values(SetUpCase{"no_extension", "simple.so", "load extension"},
                                           SetUpCase{"no_dictionary_folder", "dict", "jieba_dict"}),
                         [](const ::testing::TestParamInfo<SetUpCase>& info) { return info.param.name; });

TEST(DataFolderOf, IsTheAbsoluteFolderPartOfThePath) {
  const std::string cwd = fs::current_path().string();
  // Without a folder part, the current directory is the answer, for an empty path as for a bare
  // file name.
  EXPECT_EQ(DataFolderOf(""), cwd);
  EXPECT_EQ(DataFolderOf("files.sqlite"), cwd);
  EXPECT_EQ(DataFolderOf("db/files.sqlite"), cwd + "/db");
  EXPECT_EQ(DataFolderOf("/srv/q/files.sqlite"), "/srv/q");
  // A trailing slash means that there is no file name, so the whole path is the folder and only
  // the slash goes.
  EXPECT_EQ(DataFolderOf("/srv/q/"), "/srv/q");
  // The dots are resolved in the text: x/.. cancels out to leave /srv/q.
  EXPECT_EQ(DataFolderOf("/srv/./x/../q/files.sqlite"), "/srv/q");
  // The root keeps its slash, unlike the other folders here.
  EXPECT_EQ(DataFolderOf("/files.sqlite"), "/");
}

}  // namespace
}  // namespace quorvel::datastore
