#include "service/category_query_sql.h"

#include <algorithm>

#include "service/search_numbers.h"

namespace quorvel::service {
namespace {

using datastore::Param;

constexpr std::string_view kRowColumns =
    "f.file_name as file_name, f.modify_time as modify_time, f.id as id, f.size as size, f.tags as tags, "
    "f.md5 as md5, f.content_status as content_status, f.duplicate as duplicate";

// Newest first; among equal times the later-added row first, so that every page of one request
// sees the same order and no row is repeated or skipped between pages.
constexpr std::string_view kNewestFirst = " order by f.modify_time desc, f.internal_id desc";
constexpr std::string_view kPaging = " limit ? offset ?";

constexpr std::string_view kOnlyFiles = "t_file f";
constexpr std::string_view kFullTextTables =
    "t_file f join t_content c on c.id = f.id join t_content_idx on t_content_idx.rowid = c.rid";
constexpr std::string_view kSubstringTables = "t_file f left join t_content c on c.id = f.id";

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

void AddBound(QueryParts& parts, std::string_view test, const std::string& value) {
  if (value.empty()) return;
  parts.where += " and ";
  parts.where += test;
  parts.params.emplace_back(DecimalOrZero(value));
}

// max(0, instr(lower(c.content), lower(?)), ...): the furthest first occurrence of any term.
std::string FurthestFirstMatch(std::size_t terms) {
  std::string out = "max(0";
  for (std::size_t i = 0; i < terms; ++i) out += ", instr(lower(c.content), lower(?))";
  return out + ")";
}

}  // namespace

std::string EscapeLike(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
    out += ch;
  }
  return out;
}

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

QueryParts BuildQueryParts(const bean::SearchInfo& request, ContentMatch how) {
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
      AddTermGroup(parts, parts.content, "c.content like ? escape '\\'");
    }
  }
  if (!request.FileExts.empty()) {
    parts.where += " and f.ext in (";
    for (std::size_t i = 0; i < request.FileExts.size(); ++i) {
      parts.where += i > 0 ? ", ?" : "?";
      parts.params.emplace_back(request.FileExts[i]);
    }
    parts.where += ")";
  }
  AddBound(parts, "f.modify_time >= ?", request.MinModifyTime);
  AddBound(parts, "f.modify_time <= ?", request.MaxModifyTime);
  AddBound(parts, "f.size >= ?", request.MinSize);
  AddBound(parts, "f.size <= ?", request.MaxSize);
  if (!request.Tag.empty()) {
    // No escape: "%" and "_" in a tag act as wildcards.
    parts.where += " and f.tags like ?";
    parts.params.emplace_back("%" + request.Tag + "%");
  }
  if (request.ContentFail == "1") parts.where += " and f.content_status in (2, 3)";
  if (request.Duplicate == "1") parts.where += " and f.duplicate = 1";
  if (request.ContentFail == "0") parts.where += " and f.content_status = 1";
  if (request.OcrDone) parts.where += " and f.content_status in (1, 2, 3)";
  return parts;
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
