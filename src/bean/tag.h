#pragma once
// Tags of indexed files: the requests of "/tag_file" and "/get_tags", and one row of t_tag.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "util/fields/field.h"

namespace quorvel::bean {

// "/tag_file": the complete new set of the file's tags.
struct AddTagReq {
  std::string FileCati;
  std::string Id;
  std::vector<std::string> Tags;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("FileCati", "file_cati", &AddTagReq::FileCati), Make("Id", "id", &AddTagReq::Id),
                      Make("Tags", "tags", &AddTagReq::Tags)};
  }
};

// "/get_tags": only the keyword is used.
struct SelectTagReq {
  std::string Keyword;
  std::string Count;
  std::string SortField;
  std::string SortOrder;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Keyword", "keyword", &SelectTagReq::Keyword), Make("Count", "count", &SelectTagReq::Count),
                      Make("SortField", "sort_field", &SelectTagReq::SortField),
                      Make("SortOrder", "sort_order", &SelectTagReq::SortOrder)};
  }
};

// One row of t_tag.
struct Tag {
  std::string TagValue;
  std::int64_t ReferNum = 0;       // how often the tag was newly given to a file
  std::int64_t ReferLastDate = 0;  // Unix seconds of the last time

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("TagValue", "tag_value", &Tag::TagValue), Make("ReferNum", "refer_num", &Tag::ReferNum),
                      Make("ReferLastDate", "refer_last_date", &Tag::ReferLastDate)};
  }
};

}  // namespace quorvel::bean
