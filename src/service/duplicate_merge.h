#pragma once
// Merging duplicates inside one category's page of search results.
#include <string>
#include <string_view>
#include <vector>

#include "bean/file_info.h"

namespace quorvel::service {

// When merge is "1", each group of rows flagged duplicate with the same non-empty MD5 keeps
// only its newest row (the first in page order among equal times). Every kept row, in page
// order, gets file_cati = category; rows of other pages or categories are not looked at.
std::vector<bean::FileInfo> RemoveDuplicate(std::vector<bean::FileInfo> rows, std::string_view merge,
                                            std::string_view category);

}  // namespace quorvel::service
