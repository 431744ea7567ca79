/*
 * Runs one path through the folder test, the UTF-8 test and the row check, cheapest first, and
 * writes the row before returning. Settings are cached beside the setup parts they came from and
 * handed out as a copy, so a caller works on one consistent set without holding the lock.
 */
#include "search/fileindex/index_single_file_name.h"

#include "search/fileindex/entry_row.h"
#include "search/fileindex/file_row.h"
#include "search/fileindex/name_rules.h"

namespace quorvel::fileindex {

IndexSingleFileName::IndexSingleFileName(Deps deps) : deps_(deps), batch_(deps.stores) {}

WalkSettings IndexSingleFileName::Settings() {
  config::SetupConfig setup = deps_.setup.GetSetup();
  Source source{setup.IncludeNameTypes, setup.IncludeContentTypes, setup.ExcludeFolders, setup.AppendTypes};
  std::lock_guard lock(mu_);
  if (!made_ || !(source == source_)) {
    settings_ = WalkSettings::From(setup, {}, {});
    source_ = std::move(source);
    made_ = true;
  }
  return settings_;
}

bool IndexSingleFileName::Admits(const std::string& path) {
  return !ignoreFolder(RowId(path) + "/", Settings().ExcludeFolders);
}

bool IndexSingleFileName::IndexFile(const std::string& path) {
  const std::string id = RowId(path);
  const WalkSettings settings = Settings();
  // The added slash lets a path equal to an excluded folder match too.
  if (ignoreFolder(id + "/", settings.ExcludeFolders)) return false;
  if (!IsValidUtf8(id)) return false;
  auto entry = RowIfChanged(deps_.stores, settings, id, false);
  if (!entry || !BatchIndexName(batch_, entry->row, entry->cati)) return false;
  batch_.Flush(0);
  return true;
}

}  // namespace quorvel::fileindex
