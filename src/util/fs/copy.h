#pragma once
#include <string>

#include "util/base/error.h"

namespace quorvel::fs {

// Copies a file, a symbolic link (as a link with the same target text) or a folder tree (links
// inside copied as links, entries in name order, the first failure ends the copy) from source to
// target, creating the target's missing parent folders. A copied file and folder get the
// source's mode; an existing target file is overwritten.
//
// Refused, since each would lose data: a folder copied into itself or anywhere below itself, a
// file copied onto itself (same device and inode, by whatever path), and anything but regular
// files, folders and links (a FIFO would block, a device never end).
Expected<void> Copy(const std::string& source, const std::string& target);

// True when path is the folder or lies anywhere below it, judged by the real folders on disk (a
// symbolic link or ".." does not hide it); false when folder is not a folder.
bool InsideFolder(const std::string& folder, const std::string& path);

// Creates the missing folders above path.
Expected<void> MakeParentFolders(const std::string& path);

}  // namespace quorvel::fs
