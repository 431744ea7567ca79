#pragma once
// Names one indexed file: its category and its id exactly as stored in t_file.id.
#include <string>
#include <tuple>

#include "util/fields/field.h"

namespace quorvel::bean {

struct DocumentReq {
  std::string FileCati;
  std::string Id;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("FileCati", "file_cati", &DocumentReq::FileCati), Make("Id", "id", &DocumentReq::Id)};
  }
};

}  // namespace quorvel::bean
