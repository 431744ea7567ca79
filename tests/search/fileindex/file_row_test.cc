/*
 * Checks that ExistingRows, which looks up many files at once, gives the same answers as asking
 * IsExist for each one. The tests store rows in a real category store, build probes of id and
 * modification time, and compare both lookups position by position. Fixed expectations stand
 * beside that comparison, so an error shared by both lookups would still show.
 */
#include "search/fileindex/file_row.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "datastore/store_fixture.h"

namespace quorvel::fileindex {
namespace {

using datastore::testing::OpenStoresTest;

class ExistingRowsTest : public OpenStoresTest {
 protected:
  // Stores a row whose modify_time is the SQL expression time (an integer, a real, a text, NULL).
  void Store(const std::string& cati, const std::string& id, const std::string& time) {
    // The time is spliced into the statement instead of bound, so that it reaches the column as
    // the SQL literal it is: '100' as text, 100.5 as a real, NULL as NULL.
    stores_->StoreOf(cati).CommonRun("insert into t_file(id, file_name, modify_time) values(?, ?, " + time + ")",
                                     {id, id});
  }

  // ExistingRows must answer each probe as IsExist does.
  void ExpectSameAsIsExist(const std::string& cati, const std::vector<StoredRowProbe>& probes) {
    // One answer per probe, in the order of the probes; the size check guards the indexing in the
    // loop.
    const std::vector<bool> got = ExistingRows(*stores_, probes, cati);
    ASSERT_EQ(got.size(), probes.size());
    for (std::size_t i = 0; i < probes.size(); ++i) {
      EXPECT_EQ(got[i], IsExist(*stores_, probes[i].id, probes[i].modify_time, cati))
          << "probe " << i << ": " << probes[i].id << " at " << probes[i].modify_time;
    }
  }
};

TEST_F(ExistingRowsTest, AnswersEachProbeAsTheSingleRowLookupDoes) {
  struct Row {
    const char* id;
    const char* time;  // as SQL
  };
  const Row rows[] = {
      {"/d/int.docx", "100"},          {"/d/real.docx", "100.0"},     {"/d/half.docx", "100.5"},
      {"/d/text.docx", "'100'"},        {"/d/word.docx", "'abc'"},     {"/d/null.docx", "NULL"},
      {"/d/100%_.docx", "7"},           {"/d/quote'\".docx", "8"},     {"/d/报告 .docx", "9"},
      {"/d/UPPER.DOCX", "10"},
  };
  for (const Row& r : rows) Store("commondoc", r.id, r.time);
  Store("image", "/d/int.docx", "100");  // another category's row answers nothing here

  // Repeats /d/int.docx at 100 as first and last probe, and both must be answered. /d/100ab.docx
  // would match /d/100%_.docx if the id were taken as a LIKE pattern.
  const std::vector<StoredRowProbe> probes = {
      {"/d/int.docx", 100},   {"/d/int.docx", 101},  {"/d/real.docx", 100},  {"/d/half.docx", 100},
      {"/d/text.docx", 100},  {"/d/word.docx", 0},   {"/d/null.docx", 0},    {"/d/100%_.docx", 7},
      {"/d/100ab.docx", 7},   {"/d/quote'\".docx", 8}, {"/d/报告 .docx", 9},  {"/d/报告.docx", 9},
      {"/d/upper.docx", 10},  {"/d/UPPER.DOCX", 10}, {"/d/missing.docx", 1}, {"/d/int.docx", 100},
  };
  ExpectSameAsIsExist("commondoc", probes);
  // 100.0 and '100' count as 100, while 100.5 does not. 'abc' and NULL do not pass for 0, and ids
  // differ by case and by a single space.
  EXPECT_EQ(ExistingRows(*stores_, probes, "commondoc"),
            (std::vector<bool>{true, false, true, false, true, false, false, true, false, true, true, false, false,
                               true, false, true}));
  ExpectSameAsIsExist("image", probes);
}

TEST_F(ExistingRowsTest, ManyProbesAreAnsweredAcrossSeveralQueriesInTheirOrder) {
  // Every third file stored, every fifth of those with another time: groups of kProbesPerQuery
  // and a short last one.
  std::vector<StoredRowProbe> probes;
  // Three full groups and five probes more. File 3 is stored with its own time and found, file 15
  // is stored with time 1 and not found, and file 1 is not stored.
  for (int i = 0; i < static_cast<int>(kProbesPerQuery) * 3 + 5; ++i) {
    const std::string id = "/tree/folder-" + std::to_string(i / 10) + "/file-" + std::to_string(i) + ".txt";
    if (i % 3 == 0) Store("others", id, std::to_string(i % 5 == 0 ? 1 : 1700000000 + i));
    probes.push_back({id, 1700000000 + i});
  }
  ExpectSameAsIsExist("others", probes);
  const std::vector<bool> got = ExistingRows(*stores_, probes, "others");
  for (std::size_t i = 0; i < probes.size(); ++i) EXPECT_EQ(got[i], i % 3 == 0 && i % 5 != 0) << i;
}

TEST_F(ExistingRowsTest, NoProbesAskNothingAndAnUnknownCategoryFails) {
  EXPECT_TRUE(ExistingRows(*stores_, {}, "commondoc").empty());
  // Category names are case-sensitive, and an unknown one throws instead of answering false.
  EXPECT_THROW((void)ExistingRows(*stores_, {{"/a.docx", 1}}, "Commondoc"), StoreError);
}

}  // namespace
}  // namespace quorvel::fileindex
