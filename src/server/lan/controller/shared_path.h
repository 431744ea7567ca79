#pragma once
// Paths that another machine names: cleaned ("/" and "\" both separate, "." dropped, ".."
// resolved), tested against the caller's folders, and, when the path exists, tested again with
// its symbolic links resolved, so that a link inside a share cannot lead outside it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::server::lan::controller {

struct SharedPath {
  std::string cleaned;   // the lexical path: the id to look up in the index
  std::string resolved;  // the path without links to open; cleaned when the path does not exist
};

// "\" counts as a separator too, then the path is cleaned lexically.
std::string CleanRemotePath(std::string_view path);

// The path when it lies inside one of folders, lexically and, when it exists, after resolving
// its links (the folders resolved too); none otherwise.
std::optional<SharedPath> PermittedPath(std::string_view path, const std::vector<std::string>& folders);

}  // namespace quorvel::server::lan::controller
