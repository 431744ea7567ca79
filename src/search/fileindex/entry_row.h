#pragma once
// What a name indexer writes for one entry on disk: the folder walk's workers and the
// single-file indexer decide it here, so that both apply the same tests.
#include <optional>
#include <string>

#include "bean/file_info.h"
#include "datastore/stores.h"
#include "search/fileindex/file_row.h"
#include "search/fileindex/walk_settings.h"

namespace quorvel::fileindex {

struct EntryRow {
  bean::FileInfo row;
  std::string cati;
};

// An entry that the settings admit, with what its row is built from; whether its stored row is
// current is still to be asked.
struct AdmittedEntry {
  NameEntry entry;
  std::string cati;
};

// The entry of a file (or, with is_folder, a folder) that the settings admit; none when its
// extension is no name type, it is an office owner file, its category is unknown, or it is not
// a regular file (or a real folder). The folder tests (ignoreFolder) are the caller's.
std::optional<AdmittedEntry> Admit(const WalkSettings& settings, const std::string& path, bool is_folder);

// The row to write for an admitted entry whose stored row is missing or older.
EntryRow RowOf(const AdmittedEntry& admitted, const WalkSettings& settings);

// Admit, then the row unless the category already has one with this id and modify_time. A
// store failure throws StoreError.
std::optional<EntryRow> RowIfChanged(const datastore::Stores& stores, const WalkSettings& settings,
                                     const std::string& path, bool is_folder);

}  // namespace quorvel::fileindex
