#include "service/category_query.h"

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "service/config/setup.h"
#include "service/search_labels.h"
#include "service/search_numbers.h"
#include "service/store_of.h"
#include "util/common/error.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace quorvel::service {
namespace {

struct Total {
  std::int64_t Count = 0;
  static constexpr auto Fields() { return std::tuple{fields::Make("Count", "total", &Total::Count, "total")}; }
};

std::int64_t RunCount(std::string_view category, const std::string& sql, const std::vector<datastore::Param>& params) {
  std::vector<Total> rows;
  StoreOf(category).CommonSelect(sql, params, rows);
  return rows.empty() ? 0 : rows.front().Count;
}

// LIMIT and OFFSET take integers only; anything else fails the query as a statement error would.
[[noreturn]] void RefusePaging(const std::string& sql, const std::string& value) {
  const std::string text = label::kNotDecimal + value;
  LOGE(label::kSearchSql, sql, Error(text));
  throw StoreError(text);
}

bean::FileInfoList SearchOneCati(bean::SearchInfo& request, std::string_view category, ContentMatch how) {
  LOGD(label::kSearchInfo, fields::DumpJson(fields::ToJson(request)));
  const QueryParts parts = BuildQueryParts(request, how);
  const bool has_content = !parts.content.terms.empty();
  if (request.ContentFail == "1") request.Count = "9999";
  if (request.From.empty()) request.From = "0";
  if (request.Count.empty()) request.Count = "100";
  const std::optional<std::int64_t> limit = ParseDecimal(request.Count);
  const std::optional<std::int64_t> offset = ParseDecimal(request.From);

  const bool with_fragment = request.ShowAbstract && has_content;
  std::int64_t abstract_size = 0;
  if (with_fragment) {
    abstract_size = config::GetSetup().AbstractSize;
    LOGD(label::kAbstractSize, abstract_size);
  }
  const PageStatement page =
      BuildPageStatement(parts, how, with_fragment, abstract_size, limit.value_or(0), offset.value_or(0));
  LOGD(label::kSearchSql, page.sql);
  if (!limit) RefusePaging(page.sql, request.Count);
  if (!offset) RefusePaging(page.sql, request.From);

  bean::FileInfoList out;
  StoreOf(category).CommonSelect(page.sql, page.params, out.FileInfos);

  const auto rows = static_cast<std::int64_t>(out.FileInfos.size());
  out.Total = -1;
  if (!has_content && rows >= *limit) {
    const std::string count_sql = BuildCountSql(parts);
    LOGD(label::kCountSql, count_sql);
    out.Total = RunCount(category, count_sql, parts.params);
  }
  if (out.Total == -1 && rows < *limit) out.Total = rows;
  LOGD(label::kSearchComplete);
  return out;
}

}  // namespace

bean::FileInfoList ComplexSearchOneCatiByFts(bean::SearchInfo& request, std::string_view category) {
  return SearchOneCati(request, category, ContentMatch::kFullText);
}

bean::FileInfoList ComplexSearchOneCati(bean::SearchInfo& request, std::string_view category) {
  return SearchOneCati(request, category, ContentMatch::kSubstring);
}

std::int64_t CountOneCati(const bean::SearchInfo& request, std::string_view category, ContentMatch how) {
  const QueryParts parts = BuildQueryParts(request, how);
  const std::string sql = BuildCountSql(parts);
  LOGD(label::kCountSql, sql);
  return RunCount(category, sql, parts.params);
}

}  // namespace quorvel::service
