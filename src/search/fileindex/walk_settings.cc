/*
 * Copies the setup into the settings of one walk, with a non-empty custom list replacing the
 * setup's list whole. Both type maps are filled from whichever type list won, so the list and the
 * maps agree.
 */
#include "search/fileindex/walk_settings.h"

#include <algorithm>

namespace quorvel::fileindex {
namespace {

bool Holds(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

WalkSettings WalkSettings::From(const config::SetupConfig& setup, const std::vector<std::string>& custom_folders,
                                const std::vector<std::string>& custom_types) {
  WalkSettings s;
  s.ExcludeFolders = setup.ExcludeFolders;
  s.IncludeContentTypes = setup.IncludeContentTypes;
  s.IncludeFolder = setup.IncludeFolder;
  // Copied before the loop below, which hands it to GetCatiByExt.
  s.AppendTypes = setup.AppendTypes;

  s.IncludeNameTypes = custom_types.empty() ? setup.IncludeNameTypes : custom_types;
  for (const auto& t : s.IncludeNameTypes) {
    s.IncludeNameTypesMap[t] = t;
    s.IncludeNameTypesCatiMap[t] = datastore::GetCatiByExt(t, s.AppendTypes);
  }

  if (!custom_folders.empty()) {
    s.IncludeFolders = custom_folders;
  } else {
    // The default folders keep their order. Included ones are compared by exact text, so "/a" and
    // "/a/" would both stay.
    s.IncludeFolders = setup.DefaultFolders;
    for (const auto& f : setup.IncludeFolders) {
      if (!Holds(s.IncludeFolders, f)) s.IncludeFolders.push_back(f);
    }
  }
  return s;
}

}  // namespace quorvel::fileindex
