#pragma once
// What a name indexer writes for one entry on disk: the folder walk's workers and the
// single-file indexer decide it here, so that both apply the same tests.
#include <optional>
#include <string>

#include "bean/file_info.h"
#include "datastore/stores.h"
#include "search/fileindex/walk_settings.h"

namespace quorvel::fileindex {

struct EntryRow {
  bean::FileInfo row;
  std::string cati;
};

// The row of a file (or, with is_folder, a folder) that the settings admit and whose row is
// missing or older; none when its extension is no name type, it is an office owner file, its
// category is unknown, it is not a regular file (or a real folder), or its row is current. The
// folder tests (ignoreFolder) are the caller's. A store failure throws StoreError.
std::optional<EntryRow> RowIfChanged(const datastore::Stores& stores, const WalkSettings& settings,
                                     const std::string& path, bool is_folder);

}  // namespace quorvel::fileindex
