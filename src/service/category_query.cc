#include "service/category_query.h"

#include <string>
#include <vector>

#include "datastore/count_row.h"
#include "service/search_labels.h"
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

bean::FileInfoList SearchOneCati(const datastore::Stores& stores, const CategorySearch& search,
                                 std::string_view category, ContentMatch how) {
  const bean::SearchInfo& request = search.request;
  LOGD(label::kSearchInfo, fields::DumpJson(fields::ToJson(request)));
  const QueryParts parts = BuildQueryParts(request, search.bounds, how);
  const bool has_content = !parts.content.terms.empty();
  const std::int64_t limit = request.ContentFail == "1" ? kFailedContentRows : search.page.count;

  const bool with_fragment = request.ShowAbstract && has_content;
  const std::int64_t abstract_size = with_fragment ? search.abstract_size : 0;
  const PageStatement page = BuildPageStatement(parts, how, with_fragment, abstract_size, limit, search.page.from);
  LOGD(label::kSearchSql, page.sql);

  datastore::SqliteStore& store = stores.StoreOf(category);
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
  const QueryParts parts = BuildQueryParts(search.request, search.bounds, how);
  const std::string sql = BuildCountSql(parts);
  LOGD(label::kCountSql, sql);
  return RunCount(stores.StoreOf(category), sql, parts.params);
}

}  // namespace quorvel::service
