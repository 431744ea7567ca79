#include "service/category_query.h"

#include <string>
#include <vector>

#include "datastore/count_row.h"
#include "service/search_keyword.h"
#include "service/search_labels.h"
#include "service/sql_conditions.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace quorvel::service {
namespace {

std::int64_t RunCount(datastore::SqliteStore& store, const std::string& sql,
                      const std::vector<datastore::Param>& params) {
  std::vector<datastore::CountRow> rows;
  store.CommonSelect(sql, params, rows);
  return rows.empty() ? 0 : rows.front().Total;
}

// Above this many trigram candidates a term is common: the newest-first scan finds a page of
// it sooner than sorting all its candidates.
constexpr std::int64_t kMaxCandidates = 2000;

// Narrows parts to the rows that the trigram index names as candidates, when the name and
// folder terms allow it and the candidates are few. Every matching row is a candidate, so the
// rows found do not change.
void NarrowByTrigrams(datastore::SqliteStore& store, const bean::SearchInfo& request, QueryParts& parts) {
  const Keywords names = parseKeyword(request.FileName);
  const Keywords folders = parseKeyword(request.FolderKeyword);
  const std::optional<std::string> match =
      TrigramMatch(names.terms, names.joiner == kJoinOr, folders.terms, folders.joiner == kJoinOr);
  if (!match) return;
  const std::int64_t candidates =
      RunCount(store, "select count(1) as total from (select rowid from t_file_tri where t_file_tri match ? limit ?)",
               {*match, kMaxCandidates + 1});
  if (candidates > kMaxCandidates) return;
  parts.where += " and f.internal_id in (select rowid from t_file_tri where t_file_tri match ?)";
  parts.params.emplace_back(*match);
}

bean::FileInfoList SearchOneCati(const datastore::Stores& stores, const CategorySearch& search,
                                 std::string_view category, ContentMatch how) {
  const bean::SearchInfo& request = search.request;
  LOGD(label::kSearchInfo, fields::DumpJson(fields::ToJson(request)));
  datastore::SqliteStore& store = stores.StoreOf(category);
  QueryParts parts = BuildQueryParts(request, search.bounds, how);
  NarrowByTrigrams(store, request, parts);
  const bool has_content = !parts.content.terms.empty();
  const std::int64_t limit = request.ContentFail == "1" ? kFailedContentRows : search.page.count;

  const bool with_fragment = request.ShowAbstract && has_content;
  const std::int64_t abstract_size = with_fragment ? search.abstract_size : 0;
  const PageStatement page = BuildPageStatement(parts, how, with_fragment, abstract_size, limit, search.page.from);
  LOGD(label::kSearchSql, page.sql);

  bean::FileInfoList out;
  store.CommonSelect(page.sql, page.params, out.FileInfos);

  const auto rows = static_cast<std::int64_t>(out.FileInfos.size());
  out.Total = -1;
  if (!has_content && rows >= limit && !search.count_all) {
    out.Total = rows;
  } else if (!has_content && rows >= limit) {
    const std::string count_sql = BuildCountSql(parts);
    LOGD(label::kCountSql, count_sql);
    out.Total = RunCount(store, count_sql, parts.params);
  }
  if (out.Total == -1 && rows < limit) out.Total = rows;
  LOGD(label::kSearchComplete);
  return out;
}

}  // namespace

bean::FileInfoList ComplexSearchOneCatiByFts(const datastore::Stores& stores, const CategorySearch& search,
                                             std::string_view category) {
  return SearchOneCati(stores, search, category, ContentMatch::kFullText);
}

bean::FileInfoList ComplexSearchOneCati(const datastore::Stores& stores, const CategorySearch& search,
                                        std::string_view category) {
  return SearchOneCati(stores, search, category, ContentMatch::kSubstring);
}

std::int64_t CountOneCati(const datastore::Stores& stores, const CategorySearch& search, std::string_view category,
                          ContentMatch how) {
  datastore::SqliteStore& store = stores.StoreOf(category);
  QueryParts parts = BuildQueryParts(search.request, search.bounds, how);
  NarrowByTrigrams(store, search.request, parts);
  const std::string sql = BuildCountSql(parts);
  LOGD(label::kCountSql, sql);
  return RunCount(store, sql, parts.params);
}

}  // namespace quorvel::service
