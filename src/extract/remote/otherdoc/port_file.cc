/*
 * Reads the port file and parses its text, giving nothing when the file cannot be opened or the
 * text is not a port.
 */
#include "extract/remote/otherdoc/port_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace quorvel::extract::remote::otherdoc {

std::optional<int> ParsePort(const std::string& text) {
  // The highest port has five digits; the bound also keeps the sum below from overflowing, as it
  // reaches 99999 at most before the range check.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[256];
  ssize_t n;
  // A port file is a few bytes; anything much longer is not one.
  while (text.size() < 4096 && (n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

}  // namespace quorvel::extract::remote::otherdoc
