#pragma once
// The search of one category store: one page of rows newest first, optionally with a text
// fragment around the content match, and the category's total.
//
// The page's rows are at most page.count (kFailedContentRows when "content_fail" is "1"),
// after page.from rows of the category. An unknown category and a failing statement are store
// failures: logged, then thrown as StoreError.
//
// The total: the length of a page that is not full; for a full page the number of all matching
// rows, or -1 when content keywords were given (their matches are never all counted).
#include <cstdint>
#include <string_view>

#include "bean/file_info.h"
#include "bean/search_info.h"
#include "datastore/stores.h"
#include "service/category_query_sql.h"
#include "service/search_numbers.h"

namespace quorvel::service {

// What one category is asked for: the request's filters and keywords, its bounds as parsed, the
// page within this category and the size of fragments (read only when the request shows them).
struct CategorySearch {
  const bean::SearchInfo& request;
  SearchBounds bounds;
  SearchPage page;
  std::int64_t abstract_size = 0;
  // Whether a full page's total must be the number of all matches. When several categories
  // are searched only whether the total is -1 matters, so the count of all matches (a scan of
  // every match) is skipped and a full page gives its own length instead.
  bool count_all = true;
  FullTextPlan full_text_plan = FullTextPlan::kByMatchCount;
  SubstringPlan substring_plan = SubstringPlan::kByMatchShare;
};

// Content keywords through the full-text index, fragments by snippet().
bean::FileInfoList ComplexSearchOneCatiByFts(const datastore::Stores& stores, const CategorySearch& search,
                                             std::string_view category);

// Content keywords by substring match on the stored text.
bean::FileInfoList ComplexSearchOneCati(const datastore::Stores& stores, const CategorySearch& search,
                                        std::string_view category);

// The number of the category's rows that meet the search's conditions, content keywords
// included; paging plays no part.
std::int64_t CountOneCati(const datastore::Stores& stores, const CategorySearch& search, std::string_view category,
                          ContentMatch how);

}  // namespace quorvel::service
