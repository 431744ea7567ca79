/*
 * Turns a path on disk into a t_file row and its category. Admit applies the setup's tests and
 * takes size and time from a single lstat, RowOf builds the row from that result, and RowIfChanged
 * asks the store between the two, so no row is built for an entry that is already current.
 */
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

std::optional<AdmittedEntry> Admit(const WalkSettings& settings, const std::string& path, bool is_folder) {
  std::string cati(datastore::FileCati::kFolder);
  std::string ext = bean::kFolderExt;
  if (!is_folder) {
    auto found = common::GetFileExtCustom(path, settings.IncludeNameTypesMap);
    if (!found || badDocfile(path)) return std::nullopt;
    ext = *found;
    // The map is asked with the lower-cased extension, while ext keeps the spelling that matched.
    // An extension without a category leaves cati empty, which is refused below.
    auto it = settings.IncludeNameTypesCatiMap.find(Lower(*found));
    cati = it == settings.IncludeNameTypesCatiMap.end() ? "" : it->second;
  }
  struct stat st {};
  // lstat does not follow links, so a link is neither a regular file nor a folder here and is
  // refused.
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  if (is_folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return std::nullopt;
  if (cati.empty()) return std::nullopt;
  return AdmittedEntry{NameEntry{path, is_folder, std::move(ext), static_cast<std::int64_t>(st.st_size),
                                 st.st_mtim.tv_sec},
                       std::move(cati)};
}

EntryRow RowOf(const AdmittedEntry& admitted, const WalkSettings& settings) {
  return EntryRow{IndexFileInternalWithName(admitted.entry, settings.IncludeContentTypes), admitted.cati};
}

std::optional<EntryRow> RowIfChanged(const datastore::Stores& stores, const WalkSettings& settings,
                                     const std::string& path, bool is_folder) {
  auto admitted = Admit(settings, path, is_folder);
  if (!admitted) return std::nullopt;
  // The time is compared for equality, so a file set back to an earlier time is written again too.
  if (IsExist(stores, RowId(path), admitted->entry.modify_time, admitted->cati)) return std::nullopt;
  return RowOf(*admitted, settings);
}

}  // namespace quorvel::fileindex
