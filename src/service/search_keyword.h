#pragma once
// Splitting a query text into search terms.
#include <string>
#include <string_view>
#include <vector>

#include "bean/search_info.h"
#include "util/base/error.h"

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

// What one search may ask for: each term joins the query as its own condition (and its own
// pass over every row), so their number bounds the work.
inline constexpr std::size_t kMaxSearchTerms = 64;  // per text, after parseKeyword
inline constexpr std::size_t kMaxSearchDirs = 64;   // entries of "dirs"

// Refuses a request that a search should not run: more than kMaxSearchTerms terms in "keyword",
// "file_name" or "folder_keyword", more than kMaxSearchDirs entries in "dirs", or a NUL byte in
// one of those or in "tag" (no name or path holds one). The failure text is one of
// msg::kTooManyTerms, msg::kTooManyDirs, msg::kNulInKeyword. Logs nothing.
Expected<void> CheckSearchLimits(const bean::SearchInfo& request);

}  // namespace quorvel::service
