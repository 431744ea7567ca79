#pragma once
// One row of t_folder: an included folder and when it was last indexed.
#include <cstdint>
#include <string>
#include <tuple>

#include "util/fields/field.h"

namespace quorvel::config {

struct FolderInfo {
  std::string FullPath;
  std::int64_t IndexTime = 0;  // Unix seconds

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("FullPath", "full_path", &FolderInfo::FullPath),
                      Make("IndexTime", "index_time", &FolderInfo::IndexTime)};
  }
};

}  // namespace quorvel::config
