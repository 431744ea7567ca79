/*
 * Cuts the lower-cased extension off a path at its last dot: "a/B.tar.GZ" gives ".gz".
 */
#include "extract/convert/extension.h"

namespace quorvel::extract::convert {

std::string FileExtension(std::string_view path) {
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(path.substr(dot));
  // Without this, "v1.2/readme" would yield ".2/readme".
  if (ext.find('/') != std::string::npos) return {};
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

}  // namespace quorvel::extract::convert
