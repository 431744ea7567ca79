#pragma once
// Delete, move (rename) and copy of one file or folder, with the category's index kept in step
// so that a search right after shows the new state. The category is the one whose store holds
// the source's row, as the caller names it; a category outside the nine and a failing statement
// throw StoreError, an unknown category before anything on disk has changed.
//
// Paths must be absolute; they are cleaned (fs::CleanPath) before they touch the disk or a row.
// Whether two paths name the same file is decided by device and inode, never by their text. A
// folder is never copied or moved into itself or below itself.
#include <string>
#include <string_view>

#include "datastore/stores.h"
#include "util/base/error.h"

namespace quorvel::service {

// Removes a file, or a folder only when it is empty, then its t_file and t_content rows in one
// transaction, then recounts the duplicates of its MD5. Fails with msg::kSourceMissing when
// nothing is there, or with the system's error (the rows stay).
Expected<void> DeleteFile(const datastore::Stores& stores, const std::string& path, std::string_view cati);

// Moves source to target, creating the target's missing parent folders. Within one file system
// this is one rename(2): atomic, the modification time kept, a folder moved whole; across file
// systems the tree is copied and the source removed once the copy is complete. An existing
// target fails with msg::kTargetExists unless force, which removes it first through DeleteFile
// (msg::kTargetNotRemoved when it stays); a target that is the source itself succeeds without
// change. The source's rows take the target's id, file name and modification time; rows of the
// files below a moved folder, in every category, take their new ids too.
Expected<void> MoveFile(const datastore::Stores& stores, const std::string& source, const std::string& target,
                        bool force, std::string_view cati);

// Copies source (a file, a link or a folder tree) to target, with the same target rules as
// MoveFile. The source's MD5 is stored in its row and its duplicate group recounted; the copy
// gets no row of its own (the next index run or change record adds it).
Expected<void> CopyFile(const datastore::Stores& stores, const std::string& source, const std::string& target,
                        bool force, std::string_view cati);

}  // namespace quorvel::service
