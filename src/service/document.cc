#include "service/document.h"

#include <cstdint>
#include <tuple>
#include <vector>

#include "service/messages.h"
#include "service/store_of.h"
#include "util/fields/field.h"

namespace quorvel::service {
namespace {

constexpr const char* kDocumentSql =
    "select f.file_name as file_name, f.modify_time as modify_time, f.id as id, f.size as size, "
    "f.tags as tags, f.md5 as md5, f.content_status as content_status, f.duplicate as duplicate, "
    "c.content as content "
    "from t_file f left join t_content c on c.id = f.id where f.id = ? limit 1";

constexpr const char* kCountSql = "select count(1) as total from t_file where id = ?";
constexpr const char* kCountExtractedSql =
    "select count(1) as total from t_file where id = ? and content_status = 1";

struct Total {
  std::int64_t Count = 0;
  static constexpr auto Fields() { return std::tuple{fields::Make("Count", "total", &Total::Count, "total")}; }
};

std::int64_t CountRows(std::string_view cati, const char* sql, const std::string& id) {
  std::vector<Total> rows;
  StoreOf(cati).CommonSelect(sql, {id}, rows);
  return rows.empty() ? 0 : rows.front().Count;
}

}  // namespace

Expected<bean::FileInfo> Document(const std::string& id, std::string_view cati) {
  std::vector<bean::FileInfo> rows;
  StoreOf(cati).CommonSelect(kDocumentSql, {id}, rows);
  if (rows.empty()) return Fail(msg::kDocumentNoSearch);
  return std::move(rows.front());
}

bool IsExist(const std::string& id, std::string_view cati) { return CountRows(cati, kCountSql, id) > 0; }

bool IsIndexedSuccess(const std::string& id, std::string_view cati) {
  return CountRows(cati, kCountExtractedSql, id) > 0;
}

}  // namespace quorvel::service
