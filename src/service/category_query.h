#pragma once
// The search of one category store: one page of rows newest first, optionally with a text
// fragment around the content match, and the category's total.
//
// Both variants read "from" and "count" of the request and write them back: an empty "from"
// becomes "0", an empty "count" "100", and "content_fail" "1" makes "count" "9999". A "from" or
// "count" that is not a decimal integer, an unknown category and a failing statement are store
// failures: logged, then thrown as StoreError.
//
// The total: the length of a page that is not full; for a full page the number of all matching
// rows, or -1 when content keywords were given (their matches are never all counted).
#include <cstdint>
#include <string_view>

#include "bean/file_info.h"
#include "bean/search_info.h"
#include "service/category_query_sql.h"

namespace quorvel::service {

// Content keywords through the full-text index, fragments by snippet().
bean::FileInfoList ComplexSearchOneCatiByFts(bean::SearchInfo& request, std::string_view category);

// Content keywords by substring match on the stored text.
bean::FileInfoList ComplexSearchOneCati(bean::SearchInfo& request, std::string_view category);

// The number of the category's rows that meet the request's conditions, content keywords
// included; paging plays no part.
std::int64_t CountOneCati(const bean::SearchInfo& request, std::string_view category, ContentMatch how);

}  // namespace quorvel::service
