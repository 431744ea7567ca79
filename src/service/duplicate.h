#pragma once
// The duplicate listing: the other files of one category with the same content as a given file.
#include <optional>
#include <string_view>
#include <vector>

#include "bean/file_info.h"
#include "datastore/stores.h"
#include "service/duplicate_search_info.h"

namespace quorvel::service {

// Hashes the reference file ("id", cleaned) now and lists the category's other rows indexed
// with that MD5 under the request's filters, order and paging; each listed file is hashed again
// and kept only while its content still matches. Every kept row gets file_cati = category.
//
// No list (not an empty one: JSON null) when the reference cannot be hashed or nothing is kept.
// A "sort_field" other than a t_file column, a "sort_order" other than empty, "asc" or "desc"
// (any case), a "from" or "count" that is not a decimal integer (there are no defaults), an
// unknown category and a failing statement are store failures: logged, then thrown as StoreError.
std::optional<std::vector<bean::FileInfo>> SelectDuplicate(const datastore::Stores& stores, std::string_view category,
                                                           const DuplicateSearchInfo& request);

}  // namespace quorvel::service
