#pragma once
// Splitting a query text into search terms.
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::service {

// How the terms of one query text combine in SQL: " and " or " or ".
inline constexpr std::string_view kJoinAnd = " and ";
inline constexpr std::string_view kJoinOr = " or ";

struct Keywords {
  std::vector<std::string> terms;  // non-empty, trimmed, in text order
  std::string joiner;              // kJoinAnd or kJoinOr
};

// Ideographic spaces count as spaces. A text holding "|" splits at every "|" and its terms are
// alternatives; any other text splits at spaces and all terms must match. Pieces are trimmed of
// white space and empty ones dropped, so "a|b c" gives "a" or "b c", and "" gives no terms.
Keywords parseKeyword(std::string_view text);

}  // namespace quorvel::service
