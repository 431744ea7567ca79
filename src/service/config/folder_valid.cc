/*
 * Decides from the path text alone, without touching the file system, whether a folder is to be
 * indexed and whether its path is absolute.
 */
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
    // The "/" on both sides keeps "/a/bc" from matching the root "/a/b", while "/a/b" itself still
    // matches.
    if (folder.starts_with(WithSeparator(root))) return true;
  }
  return false;
}

}  // namespace

bool CheckFolderValid(const std::string& folder, const SetupConfig& setup) {
  const std::string f = WithSeparator(folder);
  // Exclusion is tested first, so it wins even over an included folder that lies deeper.
  if (UnderAny(f, setup.ExcludeFolders)) return false;
  return UnderAny(f, setup.IncludeFolders);
}

bool IsAbsoluteFolder(std::string_view folder) {
  if (!folder.starts_with('/')) return false;
  for (std::size_t at = 0; at != std::string_view::npos;) {
    const std::size_t next = folder.find('/', at + 1);
    // "/a/../b" gives "a", then "..", and fails there; after a final "/" the segment is empty and
    // passes.
    const std::string_view segment = folder.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
    if (segment == "." || segment == "..") return false;
    at = next;
  }
  return true;
}

Expected<void> CheckFoldersAbsolute(const std::vector<std::string>& folders) {
  for (const auto& folder : folders)
    if (!IsAbsoluteFolder(folder)) return Fail(msg::kFolderNotAbsolute + folder);
  return {};
}

}  // namespace quorvel::config
