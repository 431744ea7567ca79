/*
 * Ties a uniquely named folder to an object's lifetime; errors while deleting it are ignored.
 */
#include "support/measure/scratch_folder.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace quorvel::bench {

ScratchFolder::ScratchFolder(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "_XXXXXX";
  // mkdtemp overwrites the X's, so pattern then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace quorvel::bench
