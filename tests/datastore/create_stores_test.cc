/*
 * Runs CreateStores on scratch folders and looks at what it leaves on disk: modes, schema, the
 * list of created files, and the error text when it cannot finish. The cases cover a fresh folder,
 * a repeated run, a file that was there before and two kinds of failure. The last case does the
 * same through the installed mkstores program, judged by its exit status and its output.
 */
#include "datastore/create_stores.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "datastore/file_cati.h"
#include "datastore/sqlite_store.h"
#include "datastore/store_fixture.h"
#include "datastore/stores.h"

namespace quorvel::datastore {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Row type for CommonSelect; Fields() ties the column "name" to the member. C++ lets a member
// share its struct's name as long as the struct declares no constructor, so don't add one.
struct Name {
  std::string Name;
  static constexpr auto Fields() { return std::tuple{fields::Make("Name", "name", &Name::Name)}; }
};

// The mask drops the file type bits: a regular file's 0100600 comes back as 0600. If stat fails,
// the zeroed struct gives 0 and the test goes on after the recorded failure.
int ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return static_cast<int>(st.st_mode & 07777);
}

class CreateStoresTest : public ::testing::Test {
 protected:
  quorvel::testing::ScratchDir scratch_;
  std::string dir_ = scratch_.path();
};

TEST_F(CreateStoresTest, CreatesTheMissingFoldersAndFilesOwnerOnly) {
  // Neither "a" nor "b" exists yet, so the parent's mode is checked as well as the data folder's.
  const std::string data = dir_ + "/a/b";
  auto created = CreateStores(data, testing::kDistBin);
  ASSERT_TRUE(created) << created.error().text;
  ASSERT_EQ(created->size(), 9u);
  EXPECT_EQ(ModeOf(dir_ + "/a"), 0700);
  EXPECT_EQ(ModeOf(data), 0700);
  for (auto cati : kAllFileCatis) {
    std::string path = data + "/" + StoreFileName(cati);
    EXPECT_EQ(ModeOf(path), 0600) << path;
  }

  auto store = SqliteStore::Open(data + "/image.sqlite", SetupForProgramFolder(testing::kDistBin));
  ASSERT_TRUE(store) << store.error().text;
  // Leaves out SQLite's own objects and the tables behind t_content_idx. The pattern needs at
  // least one character after "idx", so t_content_idx itself stays in the result.
  std::vector<Name> names;
  (*store)->CommonSelect("select name from sqlite_master where type in ('table', 'trigger', 'index') and "
                         "name not like 'sqlite%' and name not like 't_content_idx_%' order by name",
                         {}, names);
  std::vector<std::string> got;
  for (auto& n : names) got.push_back(n.Name);
  EXPECT_EQ(got, (std::vector<std::string>{"t_config", "t_content", "t_content_ad", "t_content_ai", "t_content_au",
                                           "t_content_idx", "t_file", "t_file_newest", "t_file_size", "t_folder",
                                           "t_tag"}));

  // With every file in place a second run succeeds and reports nothing created.
  auto again = CreateStores(data, testing::kDistBin);
  ASSERT_TRUE(again) << again.error().text;
  EXPECT_TRUE(again->empty());
}

TEST_F(CreateStoresTest, NeverTouchesAnExistingFile) {
  fs::create_directories(dir_ + "/data");
  { std::ofstream(dir_ + "/data/files.sqlite") << "not a database"; }
  auto created = CreateStores(dir_ + "/data", testing::kDistBin);
  ASSERT_TRUE(created) << created.error().text;
  // One of the nine files was there already, which leaves eight.
  EXPECT_EQ(created->size(), 8u);
  EXPECT_EQ(quorvel::testing::ReadText(dir_ + "/data/files.sqlite"), "not a database");
}

TEST_F(CreateStoresTest, FailureLeavesNoHalfMadeFile) {
  // Works on a copy, since removing simple.so from the installed folder would break the other
  // cases.
  const std::string bin = testing::CopyBinFolder(dir_);
  fs::remove(bin + "/simple.so");
  auto created = CreateStores(dir_ + "/data", bin);
  ASSERT_FALSE(created);
  EXPECT_THAT(created.error().text, HasSubstr("simple.so"));
  EXPECT_FALSE(fs::exists(dir_ + "/data/files.sqlite"));

  { std::ofstream(dir_ + "/plain") << "x"; }
  // A regular file stands where the folder should be; the error has to name it.
  auto not_folder = CreateStores(dir_ + "/plain", testing::kDistBin);
  ASSERT_FALSE(not_folder);
  EXPECT_THAT(not_folder.error().text, HasSubstr(dir_ + "/plain"));
}

struct Outcome {
  // Stays -1 unless the child exits by itself, so death by a signal matches no expected status.
  int status = -1;
  std::string output;
};

// Runs the installed mkstores as a child process.
Outcome RunMkstores(const std::string& args) {
  // popen hands over stdout alone, hence the redirection of stderr. The shell splits args, so ""
  // passes no argument at all.
  std::string command = testing::kDistBin + "/mkstores " + args + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  Outcome out;
  char buf[512];
  // Reads to the end before pclose, so the child can't block on a full pipe or lose its reader.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.output.append(buf, n);
  int status = ::pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

TEST_F(CreateStoresTest, ProgramCreatesTheStoresWithItsOwnExtension) {
  Outcome usage = RunMkstores("");
  EXPECT_EQ(usage.status, 2);
  EXPECT_THAT(usage.output, HasSubstr("usage: mkstores DATA_FOLDER"));

  Outcome made = RunMkstores(dir_ + "/data");
  EXPECT_EQ(made.status, 0) << made.output;
  EXPECT_THAT(made.output, HasSubstr("created " + dir_ + "/data/files.sqlite"));
  EXPECT_TRUE(fs::exists(dir_ + "/data/others.sqlite"));

  // Nothing is left to create, so the program prints nothing and still exits with 0.
  Outcome again = RunMkstores(dir_ + "/data");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.output, "");

  { std::ofstream(dir_ + "/plain") << "x"; }
  Outcome failed = RunMkstores(dir_ + "/plain");
  EXPECT_EQ(failed.status, 1);
  EXPECT_THAT(failed.output, HasSubstr("mkstores: "));
}

}  // namespace
}  // namespace quorvel::datastore
