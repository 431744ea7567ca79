#include "service/substring_plan.h"

#include <algorithm>
#include <vector>

#include "datastore/count_row.h"
#include "service/category_query_sql.h"

namespace quorvel::service {
namespace {

// How many texts the estimate tests: a small share of what reading every text costs.
constexpr std::int64_t kSampledTexts = 512;
// Measured on a generated index of short texts: a t_file row read newest first with its text
// looked up by id costs about 1.4 us; a text read and tested about 1.2 us.
constexpr double kRowCost = 1.4;
constexpr double kTextCost = 1.2;
// A row read newest first and found without a text by the text ids.
constexpr double kSkipCost = 0.15;

}  // namespace

StoreSizes SizesOf(datastore::SqliteStore& store) {
  std::vector<StoreSizes> rows;
  store.CommonSelect("select (select coalesce(max(rid), 0) from t_content) as texts, "
                     "(select coalesce(max(internal_id), 0) from t_file) as files",
                     {}, rows);
  return rows.empty() ? StoreSizes{} : rows.front();
}

bool NewestFirstPays(datastore::SqliteStore& store, const Keywords& content, std::int64_t page_end,
                     bool skips_textless) {
  const StoreSizes sizes = SizesOf(store);
  if (sizes.Texts <= 0 || sizes.Files <= 0) return false;
  const CountStatement sample = BuildTextSampleCount(content, kSampledTexts);
  std::vector<datastore::CountRow> found;
  store.CommonSelect(sample.sql, sample.params, found);
  const std::int64_t hits = found.empty() ? 0 : found.front().Total;
  if (hits == 0) return false;

  const auto texts = static_cast<double>(sizes.Texts);
  const auto files = static_cast<double>(sizes.Files);
  const double matches = texts * static_cast<double>(hits) / static_cast<double>(std::min(sizes.Texts, kSampledTexts));
  // Newest first stops once page_end matches were read, about page_end / matches of the rows.
  const double rows_read =
      std::min(files, static_cast<double>(std::max<std::int64_t>(page_end, 1)) * files / matches);
  const double with_text = texts / files;
  const double newest_first = skips_textless ? rows_read * (kSkipCost + with_text * (kRowCost + kTextCost))
                                             : rows_read * (kRowCost + kTextCost * with_text);
  const double texts_first = texts * kTextCost + matches * kRowCost;
  return newest_first < texts_first;
}

}  // namespace quorvel::service
