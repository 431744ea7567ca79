#include "service/duplicate.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>

#include "datastore/common_sql.h"
#include "service/search_labels.h"
#include "service/search_numbers.h"
#include "service/sql_conditions.h"
#include "util/base/error.h"
#include "util/fs/clean_path.h"
#include "util/fs/hash.h"
#include "util/log/log.h"

namespace quorvel::service {
namespace {

using datastore::Param;

// The columns a listing may be ordered by.
constexpr std::array<std::string_view, 10> kSortColumns = {"id",  "internal_id", "file_name",      "modify_time", "size",
                                                           "ext", "md5",         "content_status", "duplicate",   "tags"};

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

[[noreturn]] void Refuse(const std::string& sql, const std::string& text) {
  LOGE(label::kSelectDuplicateSql, sql, Error(text));
  throw StoreError(text);
}

struct Listing {
  std::string sql;
  std::vector<Param> params;
};

Listing BuildListing(const std::string& md5, const DuplicateSearchInfo& request) {
  Listing out;
  out.sql =
      "select file_name, modify_time, id, size, tags, md5, content_status, duplicate from t_file "
      "where md5 = ? and id != ?";
  out.params = {md5, request.Id};
  if (!request.FileName.empty()) {
    // Not escaped: "%" and "_" act as wildcards.
    out.sql += " and file_name like ?";
    out.params.emplace_back("%" + request.FileName + "%");
  }
  AddInList(out.sql, out.params, "ext", request.FileExts);
  AddBound(out.sql, out.params, "modify_time >= ?", BoundOf(request.MinModifyTime));
  AddBound(out.sql, out.params, "modify_time <= ?", BoundOf(request.MaxModifyTime));
  if (!request.SortField.empty()) {
    const std::string order = Lower(request.SortOrder);
    const bool known_column =
        std::find(kSortColumns.begin(), kSortColumns.end(), request.SortField) != kSortColumns.end();
    if (!known_column) Refuse(out.sql, "sort_field not allowed: " + request.SortField);
    if (!order.empty() && order != "asc" && order != "desc") Refuse(out.sql, "sort_order not allowed: " + request.SortOrder);
    out.sql += " order by " + request.SortField + (order == "desc" ? " desc" : " asc");
  }
  out.sql += " limit ? offset ?";
  const auto count = ParseDecimal(request.Count);
  const auto from = ParseDecimal(request.From);
  if (!count) Refuse(out.sql, label::kNotDecimal + request.Count);
  if (!from) Refuse(out.sql, label::kNotDecimal + request.From);
  out.params.emplace_back(*count);
  out.params.emplace_back(*from);
  return out;
}

std::string Md5Now(const std::string& id) {
  auto md5 = fs::HashFileMd5(fs::CleanPath(id));
  return md5 ? *md5 : std::string();
}

}  // namespace

std::optional<std::vector<bean::FileInfo>> SelectDuplicate(const datastore::Stores& stores, std::string_view category,
                                                           const DuplicateSearchInfo& request) {
  const std::string reference = Md5Now(request.Id);
  if (reference.empty()) return std::nullopt;

  const Listing listing = BuildListing(reference, request);
  LOGD(label::kSelectDuplicateSql, listing.sql);
  std::vector<bean::FileInfo> rows;
  stores.StoreOf(category).CommonSelect(listing.sql, listing.params, rows);

  std::vector<bean::FileInfo> kept;
  for (bean::FileInfo& row : rows) {
    if (Md5Now(row.Id) != reference) continue;  // changed, vanished or unreadable since indexed
    row.FileCati = std::string(category);
    kept.push_back(std::move(row));
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

}  // namespace quorvel::service
