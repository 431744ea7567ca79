#pragma once
// Which way a substring page reads its rows (SubstringPlan). Both ways select the same rows;
// only their cost differs, so the choice rests on an estimate.
#include <cstdint>

#include "datastore/sqlite_store.h"
#include "service/search_keyword.h"

namespace quorvel::service {

// Whether reading t_file newest first costs less than reading every text first: true when the
// content terms are common enough that a page of page_end matches fills after a share of the
// rows. How common they are comes from testing the newest few hundred texts. With
// skips_textless, newest first tests rows without a text against the text ids only.
bool NewestFirstPays(datastore::SqliteStore& store, const Keywords& content, std::int64_t page_end,
                     bool skips_textless);

}  // namespace quorvel::service
