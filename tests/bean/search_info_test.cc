/*
 * Checks how a JSON request body becomes a SearchInfo. Each DecodeCase pairs a body with the value
 * expected from it, and the one parameterised test decodes the body with fields::ParseJson and
 * compares the two as whole values. Expected values start from a default SearchInfo, so a case
 * also fails when a member it does not mention changes.
 */
#include "bean/search_info.h"

#include <gtest/gtest.h>

#include <string>

#include "util/fields/json.h"

namespace quorvel::bean {
namespace {

struct DecodeCase {
  const char* name;
  const char* body;
  SearchInfo expected;
};

// Lets an expected value be written inside the case list. The parameter is a plain function
// pointer, so only a lambda without captures can be passed.
SearchInfo With(void (*fill)(SearchInfo&)) {
  SearchInfo s;
  fill(s);
  return s;
}

class SearchInfoDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SearchInfoDecodeTest, DecodesMemberByMember) {
  EXPECT_EQ(fields::ParseJson<SearchInfo>(GetParam().body), GetParam().expected);
}

// The last three bodies expect a default SearchInfo: a body that is no object or does not parse
// yields nothing. NotJson lacks only its closing brace, yet its keyword "k" is not kept. The
// lambda at the end makes each case's name part of the test name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Bodies, SearchInfoDecodeTest,
    ::testing::Values(
        DecodeCase{"OnlyKeyword", R"({"keyword":"report"})", With([](SearchInfo& s) { s.Keyword = "report"; })},
        DecodeCase{"EveryKey",
                   R"({"file_cati":["commondoc","image"],"file_exts":["pdf"],"file_name":"a b",
                       "max_modify_time":"200","min_modify_time":"100","max_size":"9","min_size":"1",
                       "fields":["f"],"highlight":["h"],"count":"20","from":"40","sort_field":"size",
                       "sort_order":"desc","dirs":["/home/u/"],"dirs_for_default":"1","keyword":"k",
                       "folder_keyword":"fk","tag":"t","content_fail":"0","duplicate":"1",
                       "merge_duplicate":"1","search_source":1,"ocr_done":true,"show_abstract":true})",
                   With([](SearchInfo& s) {
                     s.FileCati = {"commondoc", "image"};
                     s.FileExts = {"pdf"};
                     s.FileName = "a b";
                     s.MaxModifyTime = "200";
                     s.MinModifyTime = "100";
                     s.MaxSize = "9";
                     s.MinSize = "1";
                     s.FieldList = {"f"};
                     s.Highlight = {"h"};
                     // Counts, sizes and times stay text just as sent. SearchSource is the one
                     // member here that takes a JSON number.
                     s.Count = "20";
                     s.From = "40";
                     s.SortField = "size";
                     s.SortOrder = "desc";
                     s.Dirs = {"/home/u/"};
                     s.DirsForDefault = "1";
                     s.Keyword = "k";
                     s.FolderKeyword = "fk";
                     s.Tag = "t";
                     s.ContentFail = "0";
                     s.Duplicate = "1";
                     s.MergeDuplicate = "1";
                     s.SearchSource = 1;
                     s.OcrDone = true;
                     s.ShowAbstract = true;
                   })},
        // Wrong-typed members keep their empty value; the others still decode.
        DecodeCase{"WrongTypes",
                   R"({"count":20,"file_cati":"commondoc","search_source":"1","show_abstract":"true",
                       "file_exts":["pdf",3],"ocr_done":1,"keyword":"k","tag":null})",
                   With([](SearchInfo& s) { s.Keyword = "k"; })},
        DecodeCase{"UnknownMembers", R"({"bogus":{"x":1},"Keyword":"no","ocr_done":true,"file_cati":["image"]})",
                   With([](SearchInfo& s) {
                     // Member names match by exact case: "Keyword" in the body is as unknown as
                     // "bogus", so the Keyword field stays empty here.
                     s.OcrDone = true;
                     s.FileCati = {"image"};
                   })},
        DecodeCase{"NotAnObject", R"(["keyword","k"])", SearchInfo{}},
        DecodeCase{"NotJson", R"({"keyword":"k")", SearchInfo{}},
        DecodeCase{"Empty", "", SearchInfo{}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::bean
