/*
 * Looks up single stored files by id and category through Document, IsExist and IsIndexedSuccess.
 * The fixture first seeds two category stores with rows in different extraction states, and the
 * tests then query them through the shared stores_. Document hands back the row together with its
 * text, or an error value when the id has no row, while the other two answer true or false. A
 * category without a store is a different kind of failure and throws StoreError from all three.
 */
#include "service/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datastore/store_fixture.h"
#include "datastore/stores.h"

namespace quorvel::service {
namespace {

const std::string kInsertFile =
    "insert into t_file(id, file_name, modify_time, size, ext, md5, content_status, duplicate, tags) "
    "values(?, ?, ?, ?, ?, ?, ?, ?, ?)";
const std::string kInsertContent = "insert into t_content(id, content) values(?, ?)";
const std::string kMd5 = "9e107d9d372bb6826bd81d3542a419d6";

class DocumentTest : public datastore::testing::OpenStoresTest {
 protected:
  void SetUp() override {
    OpenStoresTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // batch would run on stores that may not have opened.
    if (HasFatalFailure()) return;
    // The rows differ in content_status, and the ones with status 1 have a t_content row as well.
    // The quote in it's.txt travels as a bound parameter, so it needs no escaping here.
    Store("commondoc")
        .BatchRun({
            {kInsertFile, {"/docs/report.docx", "report.docx", 1700000000, 2048, "docx", kMd5, 1, 1, "work,q3"}},
            {kInsertContent, {"/docs/report.docx", "quarterly report text"}},
            {kInsertFile, {"/docs/it's.txt", "it's.txt", 1, 3, "txt", "", 1, 0, ""}},
            {kInsertContent, {"/docs/it's.txt", "quoted"}},
            {kInsertFile, {"/docs/failed.doc", "failed.doc", 2, 10, "doc", "", 2, 0, ""}},
            {kInsertFile, {"/docs/pending.doc", "pending.doc", 3, 10, "doc", "", 0, 0, ""}},
        });
    Store("others").CommonRun(kInsertFile, {"/docs/data.bin", "data.bin", 4, 1, "bin", "", 4, 0, ""});
  }
};

TEST_F(DocumentTest, IndexedFileComesWithItsText) {
  auto doc = Document(*stores_, "/docs/report.docx", "commondoc");
  ASSERT_TRUE(doc) << doc.error().text;
  bean::FileInfo expected;
  expected.Id = "/docs/report.docx";
  expected.FileName = "report.docx";
  expected.ModifyTime = 1700000000;
  expected.Size = 2048;
  expected.Md5 = kMd5;
  expected.ContentStatus = 1;
  expected.Duplicate = 1;
  expected.Tags = "work,q3";
  expected.Content = "quarterly report text";
  EXPECT_EQ(*doc, expected);  // internal_id, Ext, file_cati and fragment stay empty
}

TEST_F(DocumentTest, NameOnlyRowHasEmptyContent) {
  auto doc = Document(*stores_, "/docs/data.bin", "others");
  ASSERT_TRUE(doc) << doc.error().text;
  EXPECT_EQ(doc->ContentStatus, 4);
  EXPECT_EQ(doc->Content, "");
  EXPECT_EQ(doc->FileName, "data.bin");
}

TEST_F(DocumentTest, IdNotStoredInTheCategoryIsNoSearch) {
  struct Case {
    const char* id;
    const char* cati;
  };
  // Ids match as exact stored text. The trailing slash, the doubled slash and the dot segment
  // would name the same path on disk, yet find no row.
  for (auto [id, cati] : {Case{"/docs/missing.docx", "commondoc"}, Case{"/docs/report.docx/", "commondoc"},
                          Case{"/docs//report.docx", "commondoc"}, Case{"/docs/./report.docx", "commondoc"},
                          Case{"/docs/report.docx", "otherdoc"}, Case{"", "commondoc"}}) {
    auto doc = Document(*stores_, id, cati);
    ASSERT_FALSE(doc) << id << " in " << cati;
    EXPECT_EQ(doc.error().text, "Document : No search  ");
  }
}

TEST_F(DocumentTest, ExistenceAndExtractionTests) {
  struct Case {
    const char* id;
    const char* cati;
    bool exists;
    bool extracted;
  };
  // Status 1 alone counts as extracted: 2, 0 and 4 exist but give false. The id /docs/% would
  // match several rows if it were used as a LIKE pattern.
  for (auto c : {Case{"/docs/report.docx", "commondoc", true, true}, Case{"/docs/it's.txt", "commondoc", true, true},
                 Case{"/docs/failed.doc", "commondoc", true, false}, Case{"/docs/pending.doc", "commondoc", true, false},
                 Case{"/docs/data.bin", "others", true, false}, Case{"/docs/data.bin", "commondoc", false, false},
                 Case{"/docs/report.docx/", "commondoc", false, false}, Case{"/docs/%", "commondoc", false, false}}) {
    EXPECT_EQ(IsExist(*stores_, c.id, c.cati), c.exists) << c.id << " in " << c.cati;
    EXPECT_EQ(IsIndexedSuccess(*stores_, c.id, c.cati), c.extracted) << c.id << " in " << c.cati;
  }
}

TEST_F(DocumentTest, CategoryWithoutStoreFailsLikeAStoreFailure) {
  // Commondoc differs from a real category in case alone, so category names are case-sensitive.
  for (const char* cati : {"Commondoc", "all", ""}) {
    EXPECT_THROW((void)Document(*stores_, "/docs/report.docx", cati), StoreError) << cati;
    EXPECT_THROW((void)IsExist(*stores_, "/docs/report.docx", cati), StoreError) << cati;
    EXPECT_THROW((void)IsIndexedSuccess(*stores_, "/docs/report.docx", cati), StoreError) << cati;
  }
}

}  // namespace
}  // namespace quorvel::service
