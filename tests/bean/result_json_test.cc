#include "bean/result_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bean/file_info.h"
#include "util/fields/json.h"

namespace quorvel::bean {
namespace {

// The envelope's text is that of the object {"data": ..., "meta": ...} dumped whole, whatever the
// payload: nested rows, an empty object, null, and names that are not UTF-8.
TEST(EnvelopeText, IsTheWholeObjectDumped) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  rows.push_back({{"id", "/a/r\xE9sum\xE9.txt"}, {"size", 5}, {"IsFolder", false}, {"tags", "\"q\"\n"}});
  rows.push_back({{"id", "/b"}, {"nested", {{"x", nullptr}, {"y", {1, 2.5, "z"}}}}});
  Meta meta;
  meta.Status = kStatusSuccess;
  meta.Total = "-1";
  meta.Message = "北京";
  for (const nlohmann::ordered_json& data : {rows, nlohmann::ordered_json::object(), nlohmann::ordered_json(nullptr)}) {
    Result result{data, meta};
    const std::string whole =
        fields::DumpJson(nlohmann::ordered_json{{"data", result.Data}, {"meta", fields::ToJson(result.Meta)}});
    EXPECT_EQ(EncodeResult(result), whole);
  }
}

// A page written straight from its rows reads exactly as the tree of the same rows dumped: rows
// with every FileInfo field set, names that are not UTF-8, an empty page, and null.
TEST(EnvelopeText, PageWrittenFromRowsIsTheTreeDumped) {
  FileInfo row;
  row.Id = "/home/a/r\xE9sum\xE9 \"1\".txt";
  row.InternalId = -7;
  row.FullPath = "/home/a/";
  row.FileName = "\xE5\x8C\x97\xE4\xBA";  // cut short at the end
  row.Ext = "txt";
  row.Size = 1LL << 40;
  row.Content = "line\nnext\ttab\x01";
  row.ModifyTime = 1700000000;
  row.IsFolder = true;
  row.Fragment = "...\\budget\xC0\xAF...";
  row.Md5 = "0123456789abcdef0123456789abcdef";
  row.Duplicate = 1;
  row.ContentStatus = 3;
  row.Tags = "red,\x7f";
  row.CouldDownload = row.CouldPreview = true;
  row.FileCati = "commondoc";
  row.DupRemove = kNeedRemove;
  Meta meta;
  meta.Status = meta.Name = meta.Message = kStatusSuccess;
  meta.Total = "-1";

  for (const std::vector<FileInfo>& page : {std::vector<FileInfo>{row, FileInfo{}}, std::vector<FileInfo>{}}) {
    Result result{fields::EncodeValue(page), meta};
    EXPECT_EQ(EncodeResultOf(page, meta), EncodeResult(result)) << page.size() << " rows";
  }
  EXPECT_EQ(EncodeResultOf(nullptr, meta), EncodeResult(Result{nlohmann::ordered_json(nullptr), meta}));
}

}  // namespace
}  // namespace quorvel::bean
