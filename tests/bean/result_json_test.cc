#include "bean/result_json.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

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

}  // namespace
}  // namespace quorvel::bean
