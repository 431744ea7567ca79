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

}  // namespace quorvel::service
