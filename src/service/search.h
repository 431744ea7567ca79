#pragma once
// The keyword search over the category stores: the entry of "/search", "/remote/search" and the
// peer-to-peer search.
#include <string>
#include <vector>

#include "bean/file_info.h"
#include "bean/search_info.h"

namespace quorvel::service {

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
// Writes into the request ("count", "from", "max_size" "0" becomes empty): callers must not
// rely on it afterwards. A store failure throws StoreError.
bean::FileInfoList ComplexSearch(bean::SearchInfo& request, const std::vector<std::string>& categories);

}  // namespace quorvel::service
