#pragma once
// Log labels and error texts of the indexers.
namespace quorvel::fileindex::msg {

inline constexpr const char* kNotACategory = "not a category: ";
inline constexpr const char* kAddSqlsRefused = "AddSQLs refused :";
inline constexpr const char* kBatchDropped = "batch dropped :";
inline constexpr const char* kStatements = " statements:";

}  // namespace quorvel::fileindex::msg
