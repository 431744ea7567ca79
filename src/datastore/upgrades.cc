#include "datastore/upgrades.h"

#include <fmt/format.h>

namespace quorvel::datastore {
namespace {

// Each as in schema.sql, with "if not exists".
constexpr const char* kSteps[] = {
    "CREATE INDEX IF NOT EXISTS t_file_newest ON t_file(modify_time, internal_id, file_name, id)",
};

}  // namespace

Expected<void> UpgradeStore(Connection& writer) {
  for (const char* step : kSteps) {
    if (auto ran = writer.Exec(step); !ran) return Fail(fmt::format("{}: {}", step, ran.error().text));
  }
  return {};
}

}  // namespace quorvel::datastore
