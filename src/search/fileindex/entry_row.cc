#include "search/fileindex/entry_row.h"

#include <sys/stat.h>

#include "datastore/file_cati.h"
#include "search/fileindex/file_row.h"
#include "search/fileindex/name_rules.h"
#include "util/common/file_ext.h"

namespace quorvel::fileindex {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::optional<EntryRow> RowIfChanged(const datastore::Stores& stores, const WalkSettings& settings,
                                     const std::string& path, bool is_folder) {
  std::string cati(datastore::FileCati::kFolder);
  std::string ext = bean::kFolderExt;
  if (!is_folder) {
    auto found = common::GetFileExtCustom(path, settings.IncludeNameTypesMap);
    if (!found || badDocfile(path)) return std::nullopt;
    ext = *found;
    auto it = settings.IncludeNameTypesCatiMap.find(Lower(*found));
    cati = it == settings.IncludeNameTypesCatiMap.end() ? "" : it->second;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  if (is_folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return std::nullopt;
  if (cati.empty()) return std::nullopt;

  if (IsExist(stores, RowId(path), st.st_mtim.tv_sec, cati)) return std::nullopt;
  NameEntry entry{path, is_folder, ext, static_cast<std::int64_t>(st.st_size), st.st_mtim.tv_sec};
  return EntryRow{IndexFileInternalWithName(entry, settings.IncludeContentTypes), std::move(cati)};
}

}  // namespace quorvel::fileindex
