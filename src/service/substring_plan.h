#pragma once
// Which way a substring page reads its rows (SubstringPlan). Both ways select the same rows;
// only their cost differs, so the choice rests on an estimate.
#include <cstdint>
#include <tuple>

#include "datastore/sqlite_store.h"
#include "service/search_keyword.h"
#include "util/fields/field.h"

namespace quorvel::service {

// The highest keys stand for the tables' sizes: exact enough for a choice of plan, and read
// from the end of each table instead of counting it.
struct StoreSizes {
  std::int64_t Texts = 0;
  std::int64_t Files = 0;
  static constexpr auto Fields() {
    return std::tuple{fields::Make("Texts", "texts", &StoreSizes::Texts),
                      fields::Make("Files", "files", &StoreSizes::Files)};
  }
};
StoreSizes SizesOf(datastore::SqliteStore& store);

// Whether reading t_file newest first costs less than reading every text first: true when the
// content terms are common enough that a page of page_end matches fills after a share of the
// rows. How common they are comes from testing the newest few hundred texts. With
// skips_textless, newest first tests rows without a text against the text ids only.
bool NewestFirstPays(datastore::SqliteStore& store, const Keywords& content, std::int64_t page_end,
                     bool skips_textless);

}  // namespace quorvel::service
