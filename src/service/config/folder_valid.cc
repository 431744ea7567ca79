#include "service/config/folder_valid.h"

namespace quorvel::config {
namespace {

std::string WithSeparator(const std::string& folder) {
  if (!folder.empty() && folder.back() == '/') return folder;
  return folder + "/";
}

// An empty entry names no folder: with "/" appended it would take in every path, so it is
// skipped.
bool UnderAny(const std::string& folder, const TextList& roots) {
  for (const auto& root : roots) {
    if (root.empty()) continue;
    if (folder.starts_with(WithSeparator(root))) return true;
  }
  return false;
}

}  // namespace

bool CheckFolderValid(const std::string& folder, const SetupConfig& setup) {
  const std::string f = WithSeparator(folder);
  if (UnderAny(f, setup.ExcludeFolders)) return false;
  return UnderAny(f, setup.IncludeFolders);
}

}  // namespace quorvel::config
