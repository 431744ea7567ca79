#pragma once
// The SQL of one category's search: its tables and conditions, the page statement and the count
// statement. Every request value is a bound parameter; only fixed texts go into the SQL.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bean/search_info.h"
#include "datastore/common_sql.h"
#include "service/search_keyword.h"
#include "service/search_numbers.h"

namespace quorvel::service {

// How a full-text page reads its rows: chosen by how many texts match, or fixed (tests run every
// request both ways).
enum class FullTextPlan {
  kByMatchCount,
  kJoinEveryMatch,  // every match joined to t_file, then sorted
  kNewestFirst,     // t_file read newest first, each row's text tested by its rowid
};

// How a substring page reads its rows: chosen by how many sampled texts hold the terms, or fixed
// (tests run every request each way).
enum class SubstringPlan {
  kByMatchShare,
  kNewestFirst,  // t_file read newest first, each row's text found by its id and tested
  kTextsFirst,   // every text tested, each match's t_file row found by its id, the matches sorted
};

// How content keywords are matched.
enum class ContentMatch {
  kFullText,   // MATCH on t_content_idx, fragments by snippet()
  kSubstring,  // LIKE on t_content.content, fragments by instr() and substr()
};

// The term as one FTS5 phrase string: double quotes doubled, the whole quoted, so no query
// syntax in it (operators, column filters, prefixes, NEAR) takes effect.
std::string FtsPhrase(std::string_view term);

// The MATCH value: the phrases joined by " AND " or " OR ".
std::string FtsQuery(const Keywords& content);

// How the substring variant tests a content term: always with LIKE, or with the cheaper
// like_contains(), which gives LIKE's answer (datastore/like_contains.h), wherever LIKE would
// raise no error.
enum class SubstringTest {
  kLike,
  kCheapestSame,
};

// The FROM and WHERE parts that a category's page and count statements share.
struct QueryParts {
  std::string tables;                     // what follows "from"
  std::string where;                      // " where 1=1" and the conditions that apply
  std::vector<datastore::Param> params;   // the values of where, in placeholder order
  Keywords content;                       // the content terms ("keyword")
};

// The request's filters and keywords, with its bounds as parsed (ParseSearchNumbers).
QueryParts BuildQueryParts(const bean::SearchInfo& request, const SearchBounds& bounds, ContentMatch how,
                           SubstringTest test = SubstringTest::kLike);

// The same parts over the given t_file rows only (rising, distinct rowids): each is looked up
// by its rowid instead of every row being read. The conditions stay, so rows that do not meet
// them still drop out.
QueryParts RestrictedTo(QueryParts parts, const std::vector<std::int64_t>& rowids);

// The same full-text parts read newest first: t_file drives and each row's text is tested against
// the MATCH by its rowid, so a page of a term found in many texts ends after its rows instead of
// joining and sorting every match.
QueryParts NewestFirstOverFullText(QueryParts parts);

// The same substring parts read text first (see SubstringPlan). Every content term's test fails
// on a missing text, so the inner join selects what the left join did.
QueryParts TextsFirstOverSubstring(QueryParts parts);

// The same substring parts with each t_file row first tested against the store's text ids
// (may_have_text, datastore::TextIds): a row without a text fails every content term, so
// skipping it selects the same rows, without looking it up in t_content.
QueryParts OnlyRowsThatMayHaveText(QueryParts parts);

// "total": how many of the newest texts (by rid; the first parameter says how many) hold the
// content terms as the substring condition tests them; the terms' patterns follow.
struct CountStatement {
  std::string sql;
  std::vector<datastore::Param> params;
};
CountStatement BuildTextSampleCount(const Keywords& content, std::int64_t sample);

// "total": how many texts after a rid (the second parameter) match the full-text query (the
// first, FtsQuery).
std::string BuildMatchSampleSql();

// The page statement: the row columns (and a fragment when asked), newest first, then
// "limit ? offset ?".
struct PageStatement {
  std::string sql;
  std::vector<datastore::Param> params;
};
PageStatement BuildPageStatement(const QueryParts& parts, ContentMatch how, bool with_fragment,
                                 std::int64_t abstract_size, std::int64_t limit, std::int64_t offset);

// "select count(1) as total" over the same tables and conditions.
std::string BuildCountSql(const QueryParts& parts);

}  // namespace quorvel::service
