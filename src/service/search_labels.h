#pragma once
// Debug log labels of the search, the category queries and the duplicate operations.
namespace quorvel::service::label {

inline constexpr const char* kSearchStr = "searchStr:";
inline constexpr const char* kSearchInfo = "search Info ";
inline constexpr const char* kSearchSql = "search sql:";
inline constexpr const char* kCountSql = "count sql";
inline constexpr const char* kSearchComplete = "search complete";
inline constexpr const char* kAbstractSize = "abstractSizeStr:";
inline constexpr const char* kNeedRemove = "needRemove";
inline constexpr const char* kNeedRemoveRow = "needRemove111";
inline constexpr const char* kSelectDuplicateSql = "SearchAll sql ";

// Error entry of a paging value that cannot be bound as an integer.
inline constexpr const char* kNotDecimal = "not a decimal integer: ";

}  // namespace quorvel::service::label
