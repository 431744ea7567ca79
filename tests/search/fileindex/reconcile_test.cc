// Setup reconciliation and the removal of vanished files, on real category stores.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "datastore/common_sql.h"
#include "datastore/store_fixture.h"
#include "search/fileindex/config_sync.h"
#include "search/fileindex/index_clean.h"
#include "search/fileindex/index_fixture.h"

namespace quorvel::fileindex {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;
using testing::IndexTest;

// Rows are planted directly with SQL, so a test can set up states that indexing would not leave
// behind, such as text without a row or a status of NULL. It then runs ConfigSync or IndexClean
// and reads both t_file and t_content back, since the two tables must lose an entry together.
class ReconcileTest : public IndexTest {
 protected:
  // A t_file row (the file need not exist) and, when text is given, its t_content row.
  void AddRow(std::string_view cati, const std::string& id, const std::string& ext, std::optional<int> status = 4,
              const std::string& text = "") {
    // An absent status is stored as NULL, which must stay distinct from 0, the status of a file
    // whose content is still to be read.
    if (status)
      Exec(cati, "insert into t_file(id, file_name, ext, content_status) values(?, 'n', ?, ?)",
           {id, ext, static_cast<std::int64_t>(*status)});
    else
      Exec(cati, "insert into t_file(id, file_name, ext, content_status) values(?, 'n', ?, null)", {id, ext});
    if (!text.empty()) AddText(cati, id, text);
  }
  void AddText(std::string_view cati, const std::string& id, const std::string& text) {
    Exec(cati, "insert into t_content(id, content) values(?, ?)", {id, text});
  }
  std::vector<std::string> TextIds(std::string_view cati) {
    return datastore::testing::Ids(Store(cati), "select id from t_content order by id");
  }
  // Content status of a row; -1 for NULL, -2 when the row is missing.
  int StatusOf(std::string_view cati, const std::string& id) {
    // NULL is asked for in SQL first, so the answer does not depend on what a NULL becomes in a
    // FileInfo.
    if (datastore::testing::CountOf(Store(cati), "select count(1) as total from t_file where id = ? and content_status is null",
                                    {id}) == 1)
      return -1;
    for (const auto& row : Rows(cati))
      if (row.Id == id) return static_cast<int>(row.ContentStatus);
    return -2;
  }

  void Reconcile(const config::SetupConfig& setup) {
    // SetUp comes once, before the categories, and each SyncConfig then applies that setup to one
    // store.
    ConfigSync sync(Indexer());
    sync.SetUp(setup);
    for (std::string_view cati : datastore::kAllFileCatis) sync.SyncConfig(cati);
  }

  // The setup is handed straight to ConfigSync and never saved. The types "txt" and "doc" are read
  // for content, "mp3" is indexed by name only.
  config::SetupConfig SetupOf(std::vector<std::string> include, std::vector<std::string> exclude) {
    config::SetupConfig setup;
    setup.IncludeFolders = std::move(include);
    setup.ExcludeFolders = std::move(exclude);
    setup.IncludeNameTypes = {"txt", "doc", "mp3"};
    setup.IncludeContentTypes = {"txt", "doc"};
    setup.IncludeFolder = true;
    return setup;
  }
};

TEST_F(ReconcileTest, RemovesExactlyTheRowsOutsideTheIncludedFoldersOrInsideExcludedOnes) {
  const std::string t = tree_;
  // The included folders are "in%", "a_b" and "Keep". As a LIKE pattern "a_b" would also match
  // "axb" and the folder "a\b" (one backslash), so both stand here as rows that must go.
  const struct {
    std::string rel;
    bool kept;
  } rows[] = {
      {"in%/a.txt", true},       {"inXYZ/a.txt", false},    // "%" is no wildcard
      {"a_b/a.txt", true},       {"axb/a.txt", false},      // nor is "_"
      {"Keep/a.txt", true},      {"keep/a.txt", false},     // case matters
      {"Keep/out/a.txt", false}, {"Keep/outside.txt", true},  // under the excluded folder or not
      {"in%.txt", false},        {"Keep", false},           // beside the folder, the folder itself
      {"a\\b/a.txt", false},
  };
  for (const auto& r : rows) AddRow("commondoc", t + "/" + r.rel, "txt", 1, "text of " + r.rel);
  // An excluded folder loses its own row as well as those of its contents; its sibling "Keep/sub"
  // stays.
  AddRow("folder", t + "/Keep/out", "999");
  AddRow("folder", t + "/Keep/sub", "999");
  // Text with no t_file row, so a removal driven by the rows alone would leave it behind.
  AddText("commondoc", t + "/gone-long-ago.txt", "orphan");

  // One included folder with a trailing "/", which names the same folder.
  Reconcile(SetupOf({t + "/in%", t + "/a_b/", t + "/Keep", ""}, {t + "/Keep/out", ""}));

  std::vector<std::string> kept;
  for (const auto& r : rows)
    if (r.kept) kept.push_back(t + "/" + r.rel);
  std::vector<std::string> ids;
  for (const auto& row : Rows("commondoc")) ids.push_back(row.Id);
  EXPECT_THAT(ids, UnorderedElementsAreArray(kept));
  // The text table must end with the same ids as the row table, which covers the orphan too.
  EXPECT_THAT(TextIds("commondoc"), UnorderedElementsAreArray(kept));
  EXPECT_THAT(RelIds("folder"), ElementsAre("Keep/sub"));
}

TEST_F(ReconcileTest, NoIncludedFolderRemovesEveryRow) {
  // "txt" is an accepted name type and folders are switched on, so only the empty folder list can
  // remove these rows. Empty means nothing is included, not that there is no limit.
  for (std::string_view cati : datastore::kAllFileCatis) AddRow(cati, tree_ + "/x/" + std::string(cati), "txt");
  Reconcile(SetupOf({}, {}));
  for (std::string_view cati : datastore::kAllFileCatis) EXPECT_THAT(Rows(cati), IsEmpty()) << cati;
}

TEST_F(ReconcileTest, TypesLeaveAndJoinTheNameAndContentTypes) {
  const std::string t = tree_ + "/";
  AddRow("commondoc", t + "pending.txt", "txt", 4);                // joins the content types
  AddRow("commondoc", t + "named.doc", "doc", 1, "old text");      // leaves them: name only
  AddRow("commondoc", t + "unknown.doc", "doc", std::nullopt);     // no status: left as it is
  AddRow("commondoc", t + "gone.pdf", "pdf", 1, "pdf text");       // no longer a name type
  AddRow("audio", t + "song.mp3", "mp3", 4);                       // still a name type
  AddRow("audio", t + "song.wav", "wav", 4);
  AddRow("folder", t + "f", "999");

  // Against the rows above, "doc" stays a name type but loses its content, "pdf" and "wav" are in
  // neither list, and folder rows are off.
  config::SetupConfig setup = SetupOf({tree_}, {});
  setup.IncludeContentTypes = {"txt"};
  setup.IncludeFolder = false;
  Reconcile(setup);

  // Goes from 4 (name only) to 0, so that a content run picks it up.
  EXPECT_EQ(StatusOf("commondoc", t + "pending.txt"), 0);
  // Goes from 1 to 4, and its old text is deleted with the change; the empty t_content below
  // proves that.
  EXPECT_EQ(StatusOf("commondoc", t + "named.doc"), 4);
  EXPECT_EQ(StatusOf("commondoc", t + "unknown.doc"), -1);
  EXPECT_EQ(StatusOf("commondoc", t + "gone.pdf"), -2);
  EXPECT_THAT(TextIds("commondoc"), IsEmpty());
  EXPECT_THAT(RelIds("audio"), ElementsAre("song.mp3"));
  EXPECT_THAT(Rows("folder"), IsEmpty());
}

// ---- removal of vanished files ----

TEST_F(ReconcileTest, VanishedFilesLoseRowAndTextUnexaminableOnesKeepThem) {
  const std::string present = Write("present.txt", "p");
  const std::string deleted = Write("deleted.txt", "d");
  const std::string plain = Write("plain.txt", "x");
  const std::string loop = tree_ + "/loop.txt";  // a link to itself: ELOOP, not missing
  ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
  // The name has 304 characters, more than the 255 bytes that common Linux file systems allow.
  const std::string too_long = tree_ + "/" + std::string(300, 'n') + ".txt";  // ENAMETOOLONG
  const std::string not_dir = plain + "/inside.txt";                          // ENOTDIR: missing
  std::filesystem::remove(deleted);

  // Only errors that prove absence may remove a row. A link loop or an overlong name leaves the
  // question open, so those rows and their texts stay.
  for (const auto& id : {present, deleted, loop, too_long, not_dir}) AddRow("commondoc", id, "txt", 1, "t");
  AddText("commondoc", tree_ + "/orphan.txt", "text without a row");
  // The same vanished path in a second store, as each category is cleaned on its own.
  AddRow("image", deleted, "jpg");

  IndexClean clean(Indexer());
  for (std::string_view cati : datastore::kAllFileCatis) clean.CheckIndex(cati);

  std::vector<std::string> kept{present, loop, too_long};
  std::vector<std::string> ids;
  for (const auto& row : Rows("commondoc")) ids.push_back(row.Id);
  EXPECT_THAT(ids, UnorderedElementsAreArray(kept));
  EXPECT_THAT(TextIds("commondoc"), UnorderedElementsAreArray(kept));
  EXPECT_THAT(Rows("image"), IsEmpty());
}

TEST_F(ReconcileTest, PagesThroughMoreRowsThanOnePage) {
  std::vector<datastore::CommonSQL> batch;
  // Fills exactly one page with rows of files that do not exist. With the present file added
  // below, the table is one row longer than a page.
  for (int i = 0; i < IndexClean::kPage; ++i)
    batch.push_back({"insert into t_file(id, file_name, ext) values(?, 'n', 'mp3')",
                     {tree_ + "/gone/" + std::to_string(i) + ".mp3"}});
  Store("audio").BatchRun(batch);
  // "last.mp3" sorts after the "gone/" ids, so in id order it falls on the second page.
  const std::string last = Write("last.mp3", "x");
  AddRow("audio", last, "mp3");

  IndexClean(Indexer()).CheckIndex("audio");
  EXPECT_THAT(RelIds("audio"), ElementsAre("last.mp3"));
}

}  // namespace
}  // namespace quorvel::fileindex
