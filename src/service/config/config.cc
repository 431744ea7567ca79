/*
 * Reads and writes text settings by key, binding keys and values as parameters. A read of a
 * missing key also writes, and a write begins with that read, so both paths share the insert that
 * creates a row.
 */
#include "service/config/config.h"

#include <vector>

#include "service/config/config_record.h"
#include "service/config/keys.h"
#include "service/config/messages.h"
#include "util/common/rand_string.h"

namespace quorvel::config {
namespace {

constexpr const char* kSelectSql =
    "select config_name, config_value from t_config where config_name = ? limit 1";
// Two tasks may read the same missing key at once: the second insert is then skipped and both
// return what was stored first.
constexpr const char* kInsertSql =
    "insert into t_config(config_name, config_value) values(?, ?) on conflict(config_name) do nothing";
constexpr const char* kUpdateSql = "update t_config set config_value = ? where config_name = ?";

std::vector<Config> Select(datastore::SqliteStore& store, std::string_view key) {
  std::vector<Config> rows;
  store.CommonSelect(kSelectSql, {std::string(key)}, rows);
  return rows;
}

}  // namespace

std::string ConfigTable::GetConfig(std::string_view key, std::string_view default_value) {
  if (auto rows = Select(store_, key); !rows.empty()) return rows.front().ConfigValue;
  store_.CommonRun(kInsertSql, {std::string(key), std::string(default_value)});
  if (auto rows = Select(store_, key); !rows.empty()) return rows.front().ConfigValue;
  // Reached only when the second read finds no row either, for example after a delete in between;
  // the caller still gets its default.
  return std::string(default_value);
}

void ConfigTable::SetConfig(std::string_view key, std::string_view value) {
  // Makes sure the row exists, since an update of a missing key changes nothing.
  GetConfig(key, value);
  store_.CommonRun(kUpdateSql, {std::string(value), std::string(key)});
}

std::string NewP2pVerifyCode() { return common::RandString(kP2pVerifyCodeLength); }

}  // namespace quorvel::config
