/*
 * Turns the port into plain digits and leaves the replacing to WriteFileAtomically.
 */
#include "port_file.h"

#include <string>

#include "util/fs/atomic_write.h"

namespace quorvel::gleand {

Expected<void> WritePortFile(const std::string& path, int port) {
  return fs::WriteFileAtomically(path, std::to_string(port), 0666);
}

}  // namespace quorvel::gleand
