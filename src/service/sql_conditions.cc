/*
 * Extends a WHERE clause, adding placeholders to sql and their values to params in step, so that
 * both stay aligned over successive calls.
 */
#include "service/sql_conditions.h"

namespace quorvel::service {

void AddInList(std::string& sql, std::vector<datastore::Param>& params, std::string_view column,
               const std::vector<std::string>& values) {
  if (values.empty()) return;
  sql += " and ";
  sql += column;
  sql += " in (";
  for (std::size_t i = 0; i < values.size(); ++i) {
    sql += i > 0 ? ", ?" : "?";
    params.emplace_back(values[i]);
  }
  sql += ")";
}

void AddBound(std::string& sql, std::vector<datastore::Param>& params, std::string_view test,
              std::optional<std::int64_t> bound) {
  // Only an absent bound is skipped; 0 still adds its test.
  if (!bound) return;
  sql += " and ";
  sql += test;
  params.emplace_back(*bound);
}

}  // namespace quorvel::service
