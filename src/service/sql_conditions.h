#pragma once
// Conditions that the search and the duplicate listing append to a WHERE clause: the SQL gets
// only fixed texts and placeholders, the values go to params in placeholder order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datastore/common_sql.h"

namespace quorvel::service {

// " and <column> in (?, ?, ...)", one placeholder a value; nothing when values is empty.
void AddInList(std::string& sql, std::vector<datastore::Param>& params, std::string_view column,
               const std::vector<std::string>& values);

// " and <test>" where test holds one "?" for bound; nothing when there is no bound.
void AddBound(std::string& sql, std::vector<datastore::Param>& params, std::string_view test,
              std::optional<std::int64_t> bound);

// A t_file_tri MATCH expression that every row whose name holds the name terms and whose path
// holds the folder terms matches (as the LIKE tests of the search read them: either joiner,
// ASCII case folded), so that it can narrow a search to candidate rows without changing the
// rows found. Trigrams need three characters: an AND group uses its terms of three or more
// characters, an OR group only when all have; nothing when no group is usable.
std::optional<std::string> TrigramMatch(const std::vector<std::string>& name_terms, bool names_or,
                                        const std::vector<std::string>& folder_terms, bool folders_or);

}  // namespace quorvel::service
