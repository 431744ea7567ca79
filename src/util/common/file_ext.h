#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::common {

// The lower-cased (ASCII) text after the path's last ".", none when the path has no "." or a
// "/" or "\" follows it (the dot then belongs to a folder name, also one from another machine).
std::optional<std::string> FileExtLower(std::string_view path);

// The value that exts holds for the path's extension (see FileExtLower); none when the path has
// no extension or exts does not hold it.
template <typename MapT>
std::optional<std::string> GetFileExtCustom(std::string_view path, const MapT& exts) {
  auto ext = FileExtLower(path);
  if (!ext) return std::nullopt;
  auto it = exts.find(*ext);
  if (it == exts.end()) return std::nullopt;
  return std::string(it->second);
}

}  // namespace quorvel::common
