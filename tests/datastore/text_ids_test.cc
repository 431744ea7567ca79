// The text ids of a store: which t_file ids may have a t_content row. They must never miss an id
// that a reader's snapshot holds (a search would lose that row), and should drop ids once no
// reader can see them any more.
#include "datastore/text_ids.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

#include "datastore/sqlite_store.h"
#include "datastore/store_fixture.h"

namespace quorvel::datastore {
namespace {

using testing::CountOf;
using testing::TempStoresTest;

const std::string kAddText = "insert into t_content(id, content) values(?, 'some text')";

// The helpers ask through SQL, as a search does. A missing hint and a missing row both come back
// as -1.
class TextIdsTest : public TempStoresTest {
 protected:

  // What a search's SQL sees for the id, on a reader of the pool.
  static bool MayHaveText(SqliteStore& store, const std::string& id) {
    return CountOf(store, "select may_have_text(?) as total", {id}) == 1;
  }
  // The hinted rid of the id, -1 for none.
  static std::int64_t Hint(SqliteStore& store, const std::string& id) {
    return CountOf(store, "select coalesce(text_rid_hint(?), -1) as total", {id});
  }
  static std::int64_t RidOf(SqliteStore& store, const std::string& id) {
    return CountOf(store, "select coalesce((select rid from t_content where id = ?), -1) as total", {id});
  }
};

TEST_F(TextIdsTest, FollowsInsertsDeletesRenamesAndRollbacks) {
  auto store = OpenListedStore();
  struct Step {
    const char* what;
    std::function<void()> change;
    std::string id;
    bool want;
  };
  // The steps share one store and build on each other, so their order matters: /a/one is added,
  // then renamed to /b/one; /a/two and /a/three arrive in one batch, the first is deleted, and the
  // second lasts until the whole-table delete. The empty change after the rename checks the other
  // half of that same update.
  const std::vector<Step> steps = {
      {"never added", [] {}, "/a/one", false},
      {"inserted", [&] { store->CommonRun(kAddText, {"/a/one"}); }, "/a/one", true},
      {"inserted in a batch", [&] { store->BatchRun({{kAddText, {"/a/two"}}, {kAddText, {"/a/three"}}}); }, "/a/three",
       true},
      {"its text changed",
       [&] { store->CommonRun("update t_content set content = 'other' where id = ?", {"/a/one"}); }, "/a/one", true},
      {"renamed: the old id", [&] { store->CommonRun("update t_content set id = ? where id = ?", {"/b/one", "/a/one"}); },
       "/a/one", false},
      {"renamed: the new id", [] {}, "/b/one", true},
      {"deleted", [&] { store->CommonRun("delete from t_content where id = ?", {"/a/two"}); }, "/a/two", false},
      {"a rolled-back insert",
       [&] {
         // The second statement names a table that does not exist, so the batch throws and its
         // insert is undone; the id must not stay behind.
         EXPECT_THROW(store->BatchRun({{kAddText, {"/c/gone"}}, {"insert into nowhere values(1)", {}}}), StoreError);
       },
       "/c/gone", false},
      {"a rolled-back delete",
       [&] {
         // The opposite case: the rollback brings the row back, so losing the id here would hide a
         // text from searches.
         EXPECT_THROW(store->BatchRun({{"delete from t_content where id = ?", {"/a/three"}},
                                       {"insert into nowhere values(1)", {}}}),
                      StoreError);
       },
       "/a/three", true},
      {"replaced under the same id",
       [&] { store->CommonRun("insert or replace into t_content(id, content) values(?, 'new')", {"/a/three"}); },
       "/a/three", true},
      {"a whole-table delete", [&] { store->CommonRun("delete from t_content"); }, "/b/one", false},
      {"inserted again", [&] { store->CommonRun(kAddText, {"/b/one"}); }, "/b/one", true},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(MayHaveText(*store, step.id), step.want) << step.what;
  }
}

// The hint follows the rid of every write: a text replaced under the same id gets a new rid, a
// renamed text keeps its rid under the new id.
TEST_F(TextIdsTest, HintTheRidLastWrittenWithAnId) {
  auto store = OpenListedStore();
  struct Step {
    const char* what;
    std::function<void()> change;
    std::string id;
  };
  // The batch step looks at /h/two, the first of its two inserts, so a hint that kept just the
  // last rid of a batch would fail.
  const std::vector<Step> steps = {
      {"inserted", [&] { store->CommonRun(kAddText, {"/h/one"}); }, "/h/one"},
      {"inserted in a batch", [&] { store->BatchRun({{kAddText, {"/h/two"}}, {kAddText, {"/h/three"}}}); }, "/h/two"},
      {"replaced under the same id",
       [&] { store->CommonRun("insert or replace into t_content(id, content) values(?, 'new')", {"/h/one"}); },
       "/h/one"},
      {"upserted", [&] {
         // /h/three exists since the batch, so the conflict branch runs: the row is updated in
         // place and keeps its rid.
         store->CommonRun("insert into t_content(id, content) values(?, 'b') on conflict(id) do update set content = "
                          "excluded.content",
                          {"/h/three"});
       },
       "/h/three"},
      {"renamed", [&] { store->CommonRun("update t_content set id = ? where id = ?", {"/h/moved", "/h/two"}); },
       "/h/moved"},
      {"given another rid", [&] { store->CommonRun("update t_content set rid = 1000 where id = ?", {"/h/moved"}); },
       "/h/moved"},
      {"deleted and added again",
       [&] {
         store->CommonRun("delete from t_content where id = ?", {"/h/one"});
         store->CommonRun(kAddText, {"/h/one"});
       },
       "/h/one"},
  };
  for (const Step& step : steps) {
    step.change();
    // Both sides give -1 for an id without a row, so a step has to name an id that exists by then,
    // or the two would agree without comparing a rid.
    EXPECT_EQ(Hint(*store, step.id), RidOf(*store, step.id)) << step.what;
  }
  EXPECT_EQ(Hint(*store, "/h/never"), -1);
}

TEST_F(TextIdsTest, AreReadFromTheStoreWhenOpened) {
  {
    // The inner block closes the first store, so the second can learn the ids only from what was
    // saved.
    auto store = OpenListedStore();
    store->BatchRun({{kAddText, {"/kept/a"}}, {kAddText, {"/kept/b"}}});
    store->CommonRun("delete from t_content where id = ?", {"/kept/b"});
  }
  auto store = OpenListedStore();
  ASSERT_TRUE(store->ReadTextIds());
  EXPECT_TRUE(MayHaveText(*store, "/kept/a"));
  EXPECT_FALSE(MayHaveText(*store, "/kept/b"));
  EXPECT_EQ(Hint(*store, "/kept/a"), RidOf(*store, "/kept/a"));
}

TEST_F(TextIdsTest, AnIdJoinsBeforeItsBatchCommits) {
  // Declared before the hook that captures it by reference, and null until opening has returned,
  // so the hook must first run in BatchRun. It must also run just once: a second set_value would
  // throw.
  std::unique_ptr<SqliteStore> store;
  std::promise<bool> seen_before_commit;
  SqliteStore::Options options;
  // Asks while the insert is still uncommitted. A reader that starts right after the commit sees
  // the row, so an id that joined only later could be missed.
  options.before_commit = [&] { seen_before_commit.set_value(MayHaveText(*store, "/new/text")); };
  store = OpenListedStore(options);
  store->BatchRun({{kAddText, {"/new/text"}}});
  EXPECT_TRUE(seen_before_commit.get_future().get());
}

TEST_F(TextIdsTest, ADeletedIdStaysWhileAReaderThatMaySeeItReads) {
  auto store = OpenListedStore();
  store->CommonRun(kAddText, {"/a/one"});
  // Taken before the delete, so it stands for a search whose snapshot still holds the row.
  auto reading = store->ReadTextIds();
  ASSERT_TRUE(reading);
  store->CommonRun("delete from t_content where id = ?", {"/a/one"});
  EXPECT_TRUE(MayHaveText(*store, "/a/one")) << "an older snapshot may still hold the text";
  // Ending this reader is enough for the id to go; no further write comes before the next check.
  reading.reset();
  EXPECT_FALSE(MayHaveText(*store, "/a/one")) << "no reader left that could see it";
}

}  // namespace
}  // namespace quorvel::datastore
