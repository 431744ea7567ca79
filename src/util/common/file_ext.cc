/*
 * Finds a path's extension by its last dot and lower-cases it for lookups.
 */
#include "util/common/file_ext.h"

namespace quorvel::common {

std::optional<std::string> FileExtLower(std::string_view path) {
  auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  // "a.tar.GZ" leads to "gz"; "notes." gives an empty text, not none.
  std::string_view ext = path.substr(dot + 1);
  if (ext.find_first_of("/\\") != std::string_view::npos) return std::nullopt;
  std::string lower(ext);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace quorvel::common
