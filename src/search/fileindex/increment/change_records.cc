#include "search/fileindex/increment/change_records.h"

#include <sys/stat.h>

#include <exception>
#include <optional>

#include "datastore/row_sql.h"
#include "datastore/type_info.h"
#include "search/fileindex/file_row.h"
#include "search/fileindex/increment/change_record.h"
#include "search/fileindex/increment/messages.h"
#include "search/fileindex/name_rules.h"
#include "util/common/file_ext.h"
#include "util/log/log.h"

namespace quorvel::fileindex::increment {
namespace {

// The lower-cased extension of the path's last element, without its dot; empty when none.
std::string LastElementExt(std::string_view path) { return common::FileExtLower(LastElement(path)).value_or(""); }

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::optional<std::int64_t> ModifyTime(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_mtim.tv_sec;
}

}  // namespace

void ChangeRecords::ProcessFilesChangeRecord(const std::string& path) {
  LOGD(msg::kProcessFile, path);
  bool too_long = false;
  auto lines = ReadChangeLines(path, too_long);
  if (!lines) return;
  for (const std::string& line : *lines) {
    LOGD(msg::kProcessFile, line);
    auto record = ParseChangeLine(line);
    if (!record) continue;
    try {
      switch (record->action) {
        case ChangeAction::kCreated: ProcessOpCreate(record->path); break;
        case ChangeAction::kModified: ProcessOpModify(record->path); break;
        case ChangeAction::kRenamed: ProcessOpRename(record->path, record->extra); break;
        case ChangeAction::kDeleted: break;  // left to the removal of vanished files
      }
    } catch (const std::exception& e) {
      LOGE(msg::kRecordFailed, line, e);
    }
  }
  if (too_long) LOGE(msg::kLineTooLong, path);
}

void ChangeRecords::ProcessOpCreate(const std::string& path) { IndexCounted(path); }

void ChangeRecords::ProcessOpModify(const std::string& path) { IndexCounted(path); }

void ChangeRecords::IndexCounted(const std::string& path) {
  if (deps_.single.IndexFile(path)) ++pending_content_;
}

void ChangeRecords::ProcessOpRename(const std::string& new_path, const std::string& old_path) {
  const std::string new_id = RowId(new_path);
  if (old_path.empty()) {
    IndexCounted(new_id);
    return;
  }
  const std::string old_id = RowId(old_path);
  const datastore::AppendTypes append = deps_.setup.GetSetup().AppendTypes;
  const std::string old_ext = LastElementExt(old_id);
  const std::string old_cati = datastore::GetCatiByExt(old_ext, append);
  if (old_cati.empty() || Exists(old_id) || !IsExistOnlyName(deps_.stores, old_id, old_cati)) {
    IndexCounted(new_id);
    return;
  }
  datastore::SqliteStore& store = deps_.stores.StoreOf(old_cati);
  const bool keeps_ext = LastElementExt(new_id) == old_ext;
  if (keeps_ext && deps_.single.Admits(new_id)) {
    if (!Exists(new_id)) return;  // gone again already
    // The row and its extracted text move to the new name: nothing is extracted again.
    store.BatchRun(
        datastore::MoveRowSqls(old_id, new_id, std::string(LastElement(new_id)), ModifyTime(new_id).value_or(0)));
    return;
  }
  // The file left the indexed set or changed its type: its old row goes, and the new path is
  // indexed as any new file (under its own extension and category).
  store.BatchRun(datastore::DeleteRowSqls(old_id));
  IndexCounted(new_id);
}

}  // namespace quorvel::fileindex::increment
