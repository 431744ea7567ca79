/*
 * Checks FileInfo in its two outside forms, JSON text and database rows. The JSON tests pin the
 * exact keys and their order, the replacement of invalid UTF-8, and what decoding does with values
 * it cannot use. The row tests insert one record through a fixture and read it back with different
 * column lists, comparing whole objects so that a field filled by mistake also fails.
 */
#include "bean/file_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datastore/store_fixture.h"
#include "datastore/stores.h"
#include "util/fields/json.h"

namespace quorvel::bean {
namespace {

TEST(FileInfoJson, WritesEveryKeyInOrderAlsoWhenEmpty) {
  EXPECT_EQ(fields::DumpJson(fields::ToJson(FileInfo{})),
            R"({"id":"","internal_id":0,"FullPath":"","file_name":"","Ext":"","size":0,"content":"",)"
            R"("CreateTime":0,"modify_time":0,"IsFolder":false,"fragment":"","md5":"","duplicate":0,)"
            R"("content_status":0,"tags":"","could_download":false,"could_preview":false,"file_cati":"",)"
            R"("DupRemove":""})");
}

TEST(FileInfoJson, NamesThatAreNotUtf8TravelWithReplacementCharacters) {
  FileInfo f;
  f.Id = "/home/u/r\xE9sum\xE9.txt";  // Latin-1 bytes
  f.FileName = "r\xE9sum\xE9.txt";
  f.Size = 5;
  f.FileCati = "commondoc";
  std::string json = fields::DumpJson(fields::ToJson(f));
  const std::string replaced = "r\xEF\xBF\xBDsum\xEF\xBF\xBD.txt";  // U+FFFD for each bad byte
  // rfind with position 0 matches only at the very start, so this compares a prefix and leaves the
  // later keys open.
  EXPECT_EQ(json.rfind("{\"id\":\"/home/u/" + replaced + "\",\"internal_id\":0,\"FullPath\":\"\",\"file_name\":\"" +
                           replaced + "\",\"Ext\":\"\",\"size\":5,",
                       0),
            0u);
  EXPECT_NE(json.find("\"file_cati\":\"commondoc\""), std::string::npos);
}

TEST(FileInfoJson, DecodesLenientlyAndRoundTrips) {
  FileInfo f;
  f.Id = "/a/b.txt";
  f.InternalId = 7;
  f.FullPath = "/a/";
  f.FileName = "b.txt";
  f.Ext = "txt";
  // 2^40 does not fit in 32 bits, so a narrowing anywhere on the way would break the round trip.
  f.Size = 1LL << 40;
  f.ModifyTime = 1700000000;
  f.IsFolder = true;
  f.Md5 = "0123456789abcdef0123456789abcdef";
  f.ContentStatus = 1;
  f.CouldDownload = true;
  f.FileCati = "commondoc";
  EXPECT_EQ(fields::ParseJson<FileInfo>(fields::DumpJson(fields::ToJson(f))), f);

  // The size is a string and "ext" differs in case from the key "Ext", so both fields keep their
  // defaults, while could_preview after them is still read.
  FileInfo lenient = fields::ParseJson<FileInfo>(R"({"id":"/x","size":"12","ext":"doc","could_preview":true})");
  FileInfo expected;
  expected.Id = "/x";
  expected.CouldPreview = true;
  EXPECT_EQ(lenient, expected);
}

class FileInfoRowsTest : public datastore::testing::OpenStoresTest {
 protected:
  void SetUp() override {
    OpenStoresTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function; without this check the
    // code below would go on with stores that may not be open.
    if (HasFatalFailure()) return;
    store_ = &Store("folder");
    store_->CommonRun(
        "insert into t_file(id, file_name, modify_time, size, ext, md5, content_status, duplicate, tags) "
        "values(?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {"/home/u/photos", "photos", 1700000000, 4096, "999", "", 4, 0, "trip"});
  }
  datastore::SqliteStore* store_ = nullptr;
};

TEST_F(FileInfoRowsTest, ColumnsFillTheirFieldsByName) {
  std::vector<FileInfo> all;
  store_->CommonSelect("select * from t_file", {}, all);
  // ASSERT, not EXPECT, because all[0] is read next.
  ASSERT_EQ(all.size(), 1u);
  FileInfo expected;
  expected.Id = "/home/u/photos";
  // The insert names no internal id, so the expected value is taken from the row itself and only
  // checked to be positive below.
  expected.InternalId = all[0].InternalId;
  expected.FileName = "photos";
  expected.ModifyTime = 1700000000;
  expected.Size = 4096;
  expected.Ext = "999";
  expected.ContentStatus = 4;
  expected.Tags = "trip";
  EXPECT_GT(all[0].InternalId, 0);
  EXPECT_EQ(all[0], expected);

  // The search's own column list leaves Ext (and every field it does not name) empty.
  std::vector<FileInfo> searched;
  store_->CommonSelect("select file_name, modify_time, id, size, tags, md5, content_status, duplicate from t_file",
                       {}, searched);
  ASSERT_EQ(searched.size(), 1u);
  EXPECT_EQ(searched[0].Ext, "");
  EXPECT_EQ(searched[0].InternalId, 0);
  EXPECT_EQ(searched[0].FileName, "photos");
}

}  // namespace
}  // namespace quorvel::bean
