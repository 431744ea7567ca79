#pragma once
// How far the content of one category has been indexed: the data of
// "/current_index_status/:file_cati".
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "datastore/stores.h"
#include "util/fields/field.h"

namespace quorvel::server::local::controller {

struct IndexStatus {
  std::int64_t NonIndexNum = 0;       // content still to be extracted (status 0 or empty)
  std::int64_t ErrIndexNum = 0;       // extraction failed or file unreadable (2, 3)
  std::int64_t TotalIndexNum = 0;     // statuses 0 to 4
  std::int64_t CompleteIndexNum = 0;  // text extracted (1)
  std::string IndexStatus;            // the current indexing phase

  bool operator==(const controller::IndexStatus&) const = default;

  static constexpr auto Fields() {
    using fields::Make;
    using S = controller::IndexStatus;
    return std::tuple{Make("NonIndexNum", "non_index_num", &S::NonIndexNum),
                      Make("ErrIndexNum", "err_index_num", &S::ErrIndexNum),
                      Make("TotalIndexNum", "total_index_num", &S::TotalIndexNum),
                      Make("CompleteIndexNum", "complete_index_num", &S::CompleteIndexNum),
                      Make("IndexStatus", "index_status", &S::IndexStatus)};
  }
};

// One row of the status count: the rows of t_file with one content status.
struct Count {
  std::int64_t Total = 0;
  std::int64_t ContentStatus = 0;  // an empty (NULL) status reads as 0

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Total", "total", &Count::Total, "total"),
                      Make("ContentStatus", "content_status", &Count::ContentStatus, "content_status")};
  }
};

// The four counts of a category's t_file (the phase is left empty); all 0 for "all", which
// reads no store. Any other name outside the nine and a failing query throw StoreError.
controller::IndexStatus CountIndexStatus(const datastore::Stores& stores, std::string_view file_cati);

}  // namespace quorvel::server::local::controller
