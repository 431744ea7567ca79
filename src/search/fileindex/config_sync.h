#pragma once
// Setup reconciliation: before the walk of a full run whose setup changed, each category store
// drops the rows that the setup no longer admits (outside the included folders, inside an
// excluded one, a type that is no longer named), switches rows between name only and pending
// as types leave or join the content types, and deletes text that is no longer wanted.
//
// Folders are compared byte for byte as path prefixes (the folder with "/" appended): no
// character of a folder name is a wildcard, and case matters, as it does on the disk.
// Used by one run at a time; holds no lock of its own.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datastore/type_info.h"
#include "search/fileindex/indexer_deps.h"
#include "search/fileindex/run_steps.h"
#include "service/config/setup_config.h"

namespace quorvel::fileindex {

class ConfigSync final : public ConfigSyncStep {
 public:
  // Rows whose text one clean-up query returns at most.
  static constexpr int kCleanPage = 300;

  explicit ConfigSync(IndexerDeps deps) : deps_(deps) {}

  void SetUp(const config::SetupConfig& setup) override;

  // Reconciles one category store with the setup of the last SetUp. A store failure throws
  // StoreError and ends the reconciliation of that category.
  void SyncConfig(std::string_view cati) override;

  // The rid of at most kCleanPage t_content rows whose t_file row is gone or name only.
  std::vector<std::int64_t> GetCleanContentRid(std::string_view cati);

 private:
  void DeleteOutOfScope(std::string_view cati);
  void SyncTypes(std::string_view cati);
  void CleanContent(std::string_view cati);
  void Run(std::string_view cati, const std::string& sql, const std::vector<datastore::Param>& params);

  IndexerDeps deps_;
  std::vector<std::string> include_folders_;
  bool include_folder_ = false;
  std::vector<std::string> exclude_folders_;
  std::vector<std::string> include_name_types_;
  datastore::AppendTypes append_types_;
  std::vector<std::string> include_content_types_;
};

}  // namespace quorvel::fileindex
