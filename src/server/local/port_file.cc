/*
 * Writes the port as bare decimal text, with no newline, replacing the file atomically; an empty
 * path fails.
 */
#include "server/local/port_file.h"

#include "util/fs/atomic_write.h"

namespace quorvel::server::local {

Expected<void> WritePortFile(const std::string& path, int port) {
  if (path.empty()) return Fail("write port file: empty path");
  return fs::WriteFileAtomically(path, std::to_string(port), 0666);
}

}  // namespace quorvel::server::local
