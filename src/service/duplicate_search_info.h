#pragma once
// The request of a duplicate listing ("/select_duplicate"): which file, which category, and the
// filters, order and paging of the listed files. All texts except "file_exts".
#include <string>
#include <tuple>
#include <vector>

#include "util/fields/field.h"

namespace quorvel::service {

struct DuplicateSearchInfo {
  std::string Id;                     // full path of the reference file
  std::string FileCati;               // the category to search
  std::string FileName;               // LIKE pattern the other file's name must contain
  std::string MaxModifyTime;          // Unix seconds, inclusive
  std::string MinModifyTime;          // Unix seconds, inclusive
  std::vector<std::string> FileExts;  // without the dot
  std::string Count;                  // rows at most
  std::string From;                   // rows skipped
  std::string SortField;              // a t_file column; empty: the store's own order
  std::string SortOrder;              // "asc", "desc" (any case) or empty

  bool operator==(const DuplicateSearchInfo&) const = default;

  static constexpr auto Fields() {
    using fields::Make;
    using D = DuplicateSearchInfo;
    return std::tuple{Make("Id", "id", &D::Id),
                      Make("FileCati", "file_cati", &D::FileCati),
                      Make("FileName", "file_name", &D::FileName),
                      Make("MaxModifyTime", "max_modify_time", &D::MaxModifyTime),
                      Make("MinModifyTime", "min_modify_time", &D::MinModifyTime),
                      Make("FileExts", "file_exts", &D::FileExts),
                      Make("Count", "count", &D::Count),
                      Make("From", "from", &D::From),
                      Make("SortField", "sort_field", &D::SortField),
                      Make("SortOrder", "sort_order", &D::SortOrder)};
  }
};

}  // namespace quorvel::service
