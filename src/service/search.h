#pragma once
// The keyword search over the category stores: the entry of "/search", "/remote/search" and the
// peer-to-peer search.
#include <string>
#include <vector>

#include "bean/file_info.h"
#include "bean/search_info.h"
#include "datastore/stores.h"
#include "service/category_query_sql.h"
#include "service/config/setup.h"
#include "service/search_numbers.h"

namespace quorvel::service {

// What a search reads besides the request; both must outlive the call.
struct SearchDeps {
  const datastore::Stores& stores;
  config::Setup& setup;  // the size of content fragments
  // The largest page: a larger "count" is answered with this many rows (the caller reads the
  // configured "SearchMaxCount").
  std::int64_t max_count = kSearchMaxCountDefault;
  FullTextPlan full_text_plan = FullTextPlan::kByMatchCount;
  SubstringPlan substring_plan = SubstringPlan::kByMatchShare;
};

// Searches the categories named in `categories` (the request's own "file_cati"), in the fixed
// candidate order: "commondoc", "otherdoc", "image" when the request has content keywords, else
// all nine. Each category's matches come newest first and the categories' results lie end to
// end; the page is the rows "from" to "from" + "count" of that sequence ("count" empty: 100),
// each row stamped with its category and, with "merge_duplicate" "1", duplicates merged per
// category page (merged rows do not count toward "count"). A category that lies wholly before
// "from" costs one count query.
//
// Total: with no content keywords and exactly one category named, the number of all matches
// when the page is full, else the page's length; otherwise the number of rows returned, or -1
// once "count" rows were found.
//
// Callers refuse what CheckSearchLimits (search_keyword.h) refuses before they call this.
// The request's numbers are read by ParseSearchNumbers, capped by deps.max_count; when a category is to be searched, paging
// that it refuses is a store failure (logged, thrown as StoreError with its text) before any
// statement runs. Any other store failure throws StoreError too.
bean::FileInfoList ComplexSearch(const SearchDeps& deps, const bean::SearchInfo& request,
                                 const std::vector<std::string>& categories);

}  // namespace quorvel::service
