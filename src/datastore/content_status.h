#pragma once
// t_file.content_status: how far the text of a row has been extracted. The same values in every
// category store; a NULL counts as kPending. Statements bind these values (Column) rather than
// spelling the numbers in SQL.
#include <cstdint>
#include <optional>

namespace quorvel::datastore {

enum class ContentStatus : std::int64_t {
  kPending = 0,
  kDone = 1,      // text extracted (possibly empty, possibly partial)
  kFailed = 2,    // extraction failed and returned no text
  kMissing = 3,   // the file could not be examined
  kNameOnly = 4,  // folders and types without content indexing
};

// The column value of a status.
constexpr std::int64_t Column(ContentStatus status) { return static_cast<std::int64_t>(status); }

// The status a column value stands for; none for a value outside the five.
constexpr std::optional<ContentStatus> ContentStatusOf(std::int64_t column) {
  if (column < Column(ContentStatus::kPending) || column > Column(ContentStatus::kNameOnly)) return std::nullopt;
  return static_cast<ContentStatus>(column);
}

}  // namespace quorvel::datastore
