/*
 * Pins the built-in table of file types and the lookups between extensions and categories. The
 * table tests read its rows directly for order, flags and exact texts, and one test fixes the JSON
 * form of a row. The lookup tests go both ways, from an extension to its category and from a
 * category to its extensions, with added types passed in as an argument. The expectations depend
 * on each other: "mov " is stored with a trailing blank, which is why looking up "mov" finds no
 * category.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "datastore/file_cati.h"
#include "datastore/type_info.h"
#include "util/fields/json.h"

namespace quorvel::datastore {
namespace {

TEST(DefaultTypeTable, HoldsTheBuiltInRowsCategoryByCategory) {
  const auto& table = GetDefaultTypes();
  ASSERT_EQ(table.size(), 299u);

  // Categories come in blocks, in this order, with these sizes.
  std::vector<std::pair<std::string, int>> blocks;
  for (const auto& t : table) {
    // A new block starts whenever the category differs from the previous row's, so a category
    // split in two would show up as two blocks. The expected sizes add up to the 299 rows checked
    // above.
    if (blocks.empty() || blocks.back().first != t.Cati) blocks.emplace_back(t.Cati, 0);
    ++blocks.back().second;
  }
  const std::vector<std::pair<std::string, int>> expected = {
      {"commondoc", 43}, {"otherdoc", 91}, {"image", 54},   {"video", 31},
      {"audio", 20},     {"archive", 12},  {"execute", 13}, {"others", 35}};
  EXPECT_EQ(blocks, expected);

  std::set<std::string> content;
  for (const auto& t : table) {
    EXPECT_EQ(t.Source, "default");
    EXPECT_TRUE(t.EnNameIndex);
    EXPECT_FALSE(t.ContentIndex);
    EXPECT_FALSE(t.NameIndex);
    EXPECT_FALSE(t.Desc.empty()) << t.Ext;
    if (t.EnContentIndex && t.Cati == "commondoc") content.insert(t.Ext);
    if (t.Cati == "otherdoc") {
      EXPECT_TRUE(t.EnContentIndex) << t.Ext;
    } else if (t.Cati != "commondoc") {
      EXPECT_FALSE(t.EnContentIndex) << t.Ext;
    }
  }
  EXPECT_EQ(content, (std::set<std::string>{"doc", "docx", "ppt", "pptx", "xls", "xlsx", "pdf", "wps", "xml",
                                             "csv", "txt", "md", "rtf", "epub", "azw", "azw3", "mobi", "chm"}));
  EXPECT_EQ(table.front().Ext, "doc");
  // Index 42 is the last of the 43 "commondoc" rows; the trailing blank is part of the stored
  // extension.
  EXPECT_EQ(table[42].Ext, "xmind ");
  EXPECT_EQ(table.back().Ext, "fon");
}

TEST(DefaultTypeTable, KeepsTheGivenTextsExactly) {
  std::map<std::string, std::vector<std::string>> desc_by_ext;  // cmd and bat appear twice
  for (const auto& t : GetDefaultTypes()) desc_by_ext[t.Ext].push_back(t.Desc);
  const std::vector<std::pair<std::string, std::string>> given = {
      {"doc", "Word文档"},         {"pptx", "PowerPoint演示文档"}, {"xlsx", "Excel工作簿"},
      {"pdf", "PDF文档"},          {"wps", "WPS文字文档"},          {"txt", "TXT记事本文档"},
      {"fb2", "电子图书"},         {"ofd", "OFD国产标准文档"},      {"hta", "网页HTML文档"},
      {"mht", "单个文件网页"},     {"log", "LOG日志文件"},          {"mov ", "QuickTime视频文件"},
      {"bz2", "压缩文件"},         {"exe", "EXE可执行文件"},        {"erl", "Erlang file "},
      {"hrl", "Erlang file "}};
  for (const auto& [ext, desc] : given) {
    // Looking up an absent extension in the map adds an empty list, so this check reports 0 and
    // stops the test before element 0 is read.
    ASSERT_EQ(desc_by_ext[ext].size(), 1u) << ext;
    EXPECT_EQ(desc_by_ext[ext][0], desc) << ext;
  }
  for (const char* twice : {"cmd", "bat", "au3"}) EXPECT_EQ(desc_by_ext[twice].size(), 2u) << twice;
}

TEST(TypeInfoJson, UsesTheDeclaredKeysInOrder) {
  // The values follow the order of the fields. Of the four flags only the third is false, so the
  // JSON shows if contentIndex were swapped with another.
  TypeInfo t{"commondoc", "append", "abc", "x", true, true, false, true};
  EXPECT_EQ(fields::DumpJson(fields::ToJson(t)),
            R"({"cati":"commondoc","source":"append","ext":"abc","desc":"x","enContentIndex":true,)"
            R"("enNameIndex":true,"contentIndex":false,"nameIndex":true})");
}

struct CatiCase {
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* ext;
  AppendTypes added;
  const char* cati;
};

class GetCatiByExtTest : public ::testing::TestWithParam<CatiCase> {};

TEST_P(GetCatiByExtTest, FindsTheFirstCategoryThatListsTheExtension) {
  EXPECT_EQ(GetCatiByExt(GetParam().ext, GetParam().added), GetParam().cati);
}

// The extension asked for is lowered, the listed ones are not: "ABC" finds an added "abc", but
// "abc" does not find an added "ABC". An extension that is listed twice, such as "bat", gets the
// category that comes first.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetCatiByExtTest,
    ::testing::Values(CatiCase{"capitals_are_lowered", "PDF", {}, "commondoc"},
                      CatiCase{"mov_is_listed_with_a_blank", "mov", {}, "" },
                      CatiCase{"bat_belongs_to_otherdoc_first", "bat", {}, "otherdoc"},
                      CatiCase{"au3_belongs_to_otherdoc_first", "au3", {}, "otherdoc"},
                      CatiCase{"audio_before_image", "mp3", {}, "audio"},
                      CatiCase{"image_after_archive", "png", {}, "image"},
                      CatiCase{"others", "ttf", {}, "others"},
                      CatiCase{"unknown", "abc", {}, ""},
                      CatiCase{"empty", "", {}, ""},
                      CatiCase{"with_dot_never_matches", ".pdf", {}, ""},
                      CatiCase{"added", "abc", {{"others", {"abc"}}}, "others"},
                      CatiCase{"added_typed_in_capitals", "abc", {{"others", {"ABC"}}}, ""},
                      CatiCase{"added_looked_up_in_capitals", "ABC", {{"video", {"abc"}}}, "video"},
                      CatiCase{"built_in_wins_over_added", "pdf", {{"others", {"pdf"}}}, "commondoc"}),
    [](const ::testing::TestParamInfo<CatiCase>& info) { return info.param.name; });

TEST(GetExtByCati, BuiltInListThenAddedTypes) {
  EXPECT_TRUE(GetExtByCati("folder", {}).empty());
  EXPECT_TRUE(GetExtByCati("Archive", {}).empty());
  // Added types go after the 12 built-in ones without removing duplicates, so "zip" appears twice.
  // Category names must match in case, as "Archive" above finds nothing.
  EXPECT_EQ(GetExtByCati("archive", {{"archive", {"zip"}}}),
            (std::vector<std::string>{"rar", "zip", "z", "7z", "gz", "gzip", "tar", "tgz", "arj", "cab", "bz",
                                      "bz2", "zip"}));
  EXPECT_EQ(GetExtByCati("mine", {{"mine", {"q1", "q2"}}}), (std::vector<std::string>{"q1", "q2"}));
  auto execute = GetExtByCati("execute", {});
  EXPECT_EQ(execute.size(), 13u);
  EXPECT_EQ(execute[3], "cmd");
}

// The order differs from the table's blocks: audio comes before image here, and "folder" has a
// place although it lists no extensions.
TEST(FileCati, AllNineInWalkOrder) {
  EXPECT_EQ(std::vector<std::string>(kAllFileCatis.begin(), kAllFileCatis.end()),
            (std::vector<std::string>{"commondoc", "otherdoc", "audio", "video", "archive", "folder", "image",
                                      "execute", "others"}));
}

}  // namespace
}  // namespace quorvel::datastore
