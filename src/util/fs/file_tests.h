#pragma once
#include <string>

namespace quorvel::fs {

// True when the path's file information can be read (links followed); false on any failure.
bool Exists(const std::string& path);

// True only when the path's status says it does not exist (ENOENT, ENOTDIR). A path that
// exists, or whose status cannot be read for any other reason (access denied, too many links,
// an I/O error), is not missing: callers delete rows on this answer.
bool IsMissing(const std::string& path);

// True when the path is a folder (links followed); false for anything else and on failure.
bool IsDir(const std::string& path);

}  // namespace quorvel::fs
