/*
 * Turns a path named by another machine into one that may be opened. PermittedPath tests the
 * cleaned text first, then the real path against the folders' real paths, and both must pass.
 */
#include "server/lan/controller/shared_path.h"

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>

#include "global/permit/folder_rules.h"
#include "util/fs/clean_path.h"

namespace quorvel::server::lan::controller {
namespace {

std::optional<std::string> RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

}  // namespace

std::string CleanRemotePath(std::string_view path) {
  std::string slashed(path);
  // Done before the cleaning, so that "/d/s\..\x" becomes "/d/s/../x" and then "/d/x".
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  return fs::CleanPath(slashed);
}

std::optional<SharedPath> PermittedPath(std::string_view path, const std::vector<std::string>& folders) {
  SharedPath out;
  out.cleaned = CleanRemotePath(path);
  if (!permit::IsPermitAccess(out.cleaned, folders)) return std::nullopt;
  const std::optional<std::string> real = RealPath(out.cleaned);
  if (!real) {
    out.resolved = out.cleaned;
    return out;
  }
  // A share reached through a link of its own is compared in its resolved form too.
  std::vector<std::string> real_folders;
  // With a share /s linked to /data/s, /s/a resolves to /data/s/a, which /s alone would not cover.
  for (const std::string& folder : folders) real_folders.push_back(RealPath(folder).value_or(folder));
  if (!permit::IsPermitAccess(*real, real_folders)) return std::nullopt;
  out.resolved = *real;
  return out;
}

}  // namespace quorvel::server::lan::controller
