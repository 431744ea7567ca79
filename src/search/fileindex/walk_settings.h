#pragma once
// What one walk of the name indexer covers, taken from the run's copy of the setup and its
// custom lists. A value: each walk gets its own, so nothing changes under a running walk.
#include <map>
#include <string>
#include <vector>

#include "datastore/type_info.h"
#include "service/config/setup_config.h"

namespace quorvel::fileindex {

struct WalkSettings {
  std::vector<std::string> IncludeFolders;
  std::vector<std::string> ExcludeFolders;
  std::vector<std::string> IncludeNameTypes;
  std::map<std::string, std::string> IncludeNameTypesMap;      // name type -> itself
  std::map<std::string, std::string> IncludeNameTypesCatiMap;  // name type -> its category
  std::vector<std::string> IncludeContentTypes;
  bool IncludeFolder = false;
  datastore::AppendTypes AppendTypes;

  // The settings of setup, with the custom folders and types in place of the setup's own when
  // given (empty: the default folders, then the included ones not already listed).
  static WalkSettings From(const config::SetupConfig& setup, const std::vector<std::string>& custom_folders,
                           const std::vector<std::string>& custom_types);
};

}  // namespace quorvel::fileindex
