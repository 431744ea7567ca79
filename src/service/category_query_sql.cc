#include "service/category_query_sql.h"

#include <algorithm>

#include <fmt/format.h>

#include "datastore/content_status.h"
#include "datastore/like_contains.h"
#include "service/sql_conditions.h"

namespace quorvel::service {
namespace {

using datastore::Column;
using datastore::EscapeLike;
using datastore::ContentStatus;
using datastore::Param;

constexpr std::string_view kRowColumns =
    "f.file_name as file_name, f.modify_time as modify_time, f.id as id, f.size as size, f.tags as tags, "
    "f.md5 as md5, f.content_status as content_status, f.duplicate as duplicate";

// Newest first; among equal times the later-added row first, so that every page of one request
// sees the same order and no row is repeated or skipped between pages.
constexpr std::string_view kNewestFirst = " order by f.modify_time desc, f.internal_id desc";
constexpr std::string_view kPaging = " limit ? offset ?";

constexpr std::string_view kContentLike = "c.content like ? escape '\\'";

constexpr std::string_view kOnlyFiles = "t_file f";
constexpr std::string_view kFullTextTables =
    "t_file f join t_content c on c.id = f.id join t_content_idx on t_content_idx.rowid = c.rid";
constexpr std::string_view kSubstringTables = "t_file f left join t_content c on c.id = f.id";
// The same join, each text read by its rid: the hinted rid where that row holds the id in this
// read's snapshot, else the rid that the id index gives (the hint may be stale or missing).
constexpr std::string_view kSubstringTablesByRidHint =
    "t_file f left join t_content c on c.rid = coalesce("
    "(select h.rid from t_content h where h.rid = text_rid_hint(f.id) and h.id = f.id), "
    "(select i.rid from t_content i where i.id = f.id))";
// CROSS JOIN fixes the order of the loops: t_file outermost, read by the newest-first index.
constexpr std::string_view kFullTextNewestFirst =
    "t_file f cross join t_content c on c.id = f.id cross join t_content_idx on t_content_idx.rowid = c.rid";
// CROSS JOIN puts t_content outermost: every text is read once, and t_file only for its matches.
constexpr std::string_view kSubstringTextsFirst = "t_content c cross join t_file f on f.id = c.id";
// CROSS JOIN keeps the rowid list outside, so t_file is read by rowid, never scanned.
constexpr std::string_view kListedFiles = "json_each(?) listed cross join t_file f on f.internal_id = listed.value";

// Appends " and (<test> <joiner> <test> ...)"; each "?" of a term's test takes that term's
// pattern "%" + escaped term + "%".
void AddTermGroup(QueryParts& parts, const Keywords& keywords, std::string_view test) {
  if (keywords.terms.empty()) return;
  const auto placeholders = std::count(test.begin(), test.end(), '?');
  parts.where += " and (";
  for (std::size_t i = 0; i < keywords.terms.size(); ++i) {
    if (i > 0) parts.where += keywords.joiner;
    parts.where += test;
    const std::string pattern = "%" + EscapeLike(keywords.terms[i]) + "%";
    for (int p = 0; p < placeholders; ++p) parts.params.emplace_back(pattern);
  }
  parts.where += ")";
}

// Terms no longer than this go to like_contains(), far below LIKE's pattern limit (whose error
// the function would not raise).
constexpr std::size_t kMaxCheapTerm = 1000;

bool CheapTestGivesLikes(std::string_view term) { return !term.empty() && term.size() <= kMaxCheapTerm; }

// Appends " and (<test> <joiner> <test> ...)" for the content terms: LIKE with the term's
// pattern, or like_contains() with the term itself, which gives the same answer.
void AddContentGroup(QueryParts& parts, const Keywords& content, SubstringTest test) {
  if (content.terms.empty()) return;
  parts.where += " and (";
  for (std::size_t i = 0; i < content.terms.size(); ++i) {
    const std::string& term = content.terms[i];
    if (i > 0) parts.where += content.joiner;
    if (test == SubstringTest::kCheapestSame && CheapTestGivesLikes(term)) {
      parts.where += "like_contains(c.content, ?)";
      parts.params.emplace_back(term);
    } else {
      parts.where += kContentLike;
      parts.params.emplace_back("%" + EscapeLike(term) + "%");
    }
  }
  parts.where += ")";
}

// max(0, instr(lower(c.content), lower(?)), ...): the furthest first occurrence of any term.
std::string FurthestFirstMatch(std::size_t terms) {
  std::string out = "max(0";
  for (std::size_t i = 0; i < terms; ++i) out += ", instr(lower(c.content), lower(?))";
  return out + ")";
}

}  // namespace

std::string FtsPhrase(std::string_view term) {
  std::string out = "\"";
  for (char ch : term) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

std::string FtsQuery(const Keywords& content) {
  const std::string_view joiner = content.joiner == kJoinOr ? " OR " : " AND ";
  std::string out;
  for (std::size_t i = 0; i < content.terms.size(); ++i) {
    if (i > 0) out += joiner;
    out += FtsPhrase(content.terms[i]);
  }
  return out;
}

QueryParts BuildQueryParts(const bean::SearchInfo& request, const SearchBounds& bounds, ContentMatch how,
                           SubstringTest test) {
  QueryParts parts;
  parts.content = parseKeyword(request.Keyword);
  const Keywords names = parseKeyword(request.FileName);
  const Keywords folders = parseKeyword(request.FolderKeyword);
  const bool has_content = !parts.content.terms.empty();

  if (!has_content) {
    parts.tables = kOnlyFiles;
  } else {
    parts.tables = how == ContentMatch::kFullText ? kFullTextTables : kSubstringTables;
  }
  parts.where = " where 1=1";

  AddTermGroup(parts, names, "f.file_name like ? escape '\\'");
  // The folder part of the id: trimming the name's characters from both ends stops at the last
  // "/". The plain test on the whole id comes first: it gives the same answer for every row
  // whose id lacks the term and is far cheaper than trim().
  AddTermGroup(parts, folders, "(f.id like ? escape '\\' and trim(f.id, f.file_name) like ? escape '\\')");
  if (!request.Dirs.empty()) {
    parts.where += " and (";
    for (std::size_t i = 0; i < request.Dirs.size(); ++i) {
      if (i > 0) parts.where += " or ";
      parts.where += "f.id like ? escape '\\'";
      parts.params.emplace_back(EscapeLike(request.Dirs[i]) + "%");
    }
    parts.where += ")";
  }
  if (has_content) {
    if (how == ContentMatch::kFullText) {
      parts.where += " and t_content_idx.content match ?";
      parts.params.emplace_back(FtsQuery(parts.content));
    } else {
      AddContentGroup(parts, parts.content, test);
    }
  }
  AddInList(parts.where, parts.params, "f.ext", request.FileExts);
  AddBound(parts.where, parts.params, "f.modify_time >= ?", bounds.min_modify_time);
  AddBound(parts.where, parts.params, "f.modify_time <= ?", bounds.max_modify_time);
  AddBound(parts.where, parts.params, "f.size >= ?", bounds.min_size);
  AddBound(parts.where, parts.params, "f.size <= ?", bounds.max_size);
  if (!request.Tag.empty()) {
    // No escape: "%" and "_" in a tag act as wildcards.
    parts.where += " and f.tags like ?";
    parts.params.emplace_back("%" + request.Tag + "%");
  }
  if (request.ContentFail == "1") {
    parts.where += " and f.content_status in (?, ?)";
    parts.params.insert(parts.params.end(), {Column(ContentStatus::kFailed), Column(ContentStatus::kMissing)});
  }
  if (request.Duplicate == "1") parts.where += " and f.duplicate = 1";
  if (request.ContentFail == "0") {
    parts.where += " and f.content_status = ?";
    parts.params.emplace_back(Column(ContentStatus::kDone));
  }
  if (request.OcrDone) {
    // every row whose extraction has ended, with or without text
    parts.where += " and f.content_status in (?, ?, ?)";
    parts.params.insert(parts.params.end(), {Column(ContentStatus::kDone), Column(ContentStatus::kFailed),
                                             Column(ContentStatus::kMissing)});
  }
  return parts;
}

QueryParts RestrictedTo(QueryParts parts, const std::vector<std::int64_t>& rowids) {
  // Only the name and folder search restricts, and it has no content terms: t_file stands alone.
  parts.tables = kListedFiles;
  parts.params.insert(parts.params.begin(), fmt::format("[{}]", fmt::join(rowids, ",")));
  return parts;
}

QueryParts NewestFirstOverFullText(QueryParts parts) {
  parts.tables = kFullTextNewestFirst;
  return parts;
}

QueryParts TextsFirstOverSubstring(QueryParts parts) {
  parts.tables = kSubstringTextsFirst;
  return parts;
}

QueryParts OnlyRowsThatMayHaveText(QueryParts parts) {
  if (parts.tables == kSubstringTables) parts.tables = kSubstringTablesByRidHint;
  parts.where += " and may_have_text(f.id)";
  return parts;
}

CountStatement BuildTextSampleCount(const Keywords& content, std::int64_t sample) {
  QueryParts group;
  AddContentGroup(group, content, SubstringTest::kCheapestSame);
  CountStatement out;
  out.sql = "select count(1) as total from (select content from t_content order by rid desc limit ?) c where 1=1" +
            group.where;
  out.params.emplace_back(sample);
  out.params.insert(out.params.end(), group.params.begin(), group.params.end());
  return out;
}

std::string BuildMatchSampleSql() {
  return "select count(1) as total from t_content_idx where t_content_idx match ? and rowid > ?";
}

PageStatement BuildPageStatement(const QueryParts& parts, ContentMatch how, bool with_fragment,
                                 std::int64_t abstract_size, std::int64_t limit, std::int64_t offset) {
  const bool fragment = with_fragment && !parts.content.terms.empty();
  const bool snippet = fragment && how == ContentMatch::kFullText;
  const bool substring_fragment = fragment && how == ContentMatch::kSubstring;

  std::string page = "select ";
  if (substring_fragment) page += "f.internal_id as row_order, ";
  page += kRowColumns;
  if (snippet) page += ", snippet(t_content_idx, 0, '', '', '...', ?) as fragment";
  page += " from ";
  page += parts.tables;
  page += parts.where;
  page += kNewestFirst;
  page += kPaging;

  PageStatement out;
  if (snippet) out.params.emplace_back(abstract_size);
  if (!substring_fragment) {
    out.sql = std::move(page);
  } else {
    // The page first, then a fragment for its rows only: abstract_size characters starting 20
    // before the furthest of the terms' first occurrences.
    const std::string furthest = FurthestFirstMatch(parts.content.terms.size());
    out.sql =
        "select p.file_name as file_name, p.modify_time as modify_time, p.id as id, p.size as size, "
        "p.tags as tags, p.md5 as md5, p.content_status as content_status, p.duplicate as duplicate, "
        "substr(c.content, case when " + furthest + " - 20 > 0 then " + furthest +
        " - 20 else 0 end, ?) as fragment from (" + page +
        ") p left join t_content c on c.id = p.id order by p.modify_time desc, p.row_order desc";
    for (int use = 0; use < 2; ++use)
      for (const std::string& term : parts.content.terms) out.params.emplace_back(term);
    out.params.emplace_back(abstract_size);
  }
  out.params.insert(out.params.end(), parts.params.begin(), parts.params.end());
  out.params.emplace_back(limit);
  out.params.emplace_back(offset);
  return out;
}

std::string BuildCountSql(const QueryParts& parts) {
  return "select count(1) as total from " + parts.tables + parts.where;
}

}  // namespace quorvel::service
