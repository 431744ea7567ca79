/*
 * Answers each question with a fresh stat call, so an answer can be outdated once given.
 */
#include "util/fs/file_tests.h"

#include <sys/stat.h>

#include <cerrno>

namespace quorvel::fs {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool IsMissing(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return false;
  // ENOTDIR means an earlier element is no folder, so nothing can exist below it.
  return errno == ENOENT || errno == ENOTDIR;
}

bool IsDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace quorvel::fs
