/*
 * Builds the whole line in memory, then hands it to stdout in one call and flushes it.
 */
#include "util/flags/argument_line.h"

#include <cstdio>
#include <string>

namespace quorvel::flags {

void PrintArgumentLine(int argc, const char* const* argv) {
  std::string line = "[";
  for (int i = 0; i < argc; ++i) {
    if (i) line += ' ';
    line += argv[i];
  }
  line += "]\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace quorvel::flags
