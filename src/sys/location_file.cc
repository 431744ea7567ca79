#include "sys/location_file.h"

#include "platform/home.h"
#include "util/fs/atomic_write.h"
#include "util/fs/clean_path.h"
#include "util/fs/read_file.h"

namespace quorvel::sys {

std::string DefaultLocationFile() {
  const std::string home = platform::HomeFolder();
  if (home.empty()) return kLocationFileName;
  return fs::CleanPath(home + "/" + kLocationFileName);
}

bool LocationFileHolds(const std::string& location_file, const std::string& program_path) {
  // One byte more than the path is enough to tell a longer file from a match.
  auto content = fs::ReadSmallFile(location_file, program_path.size() + 1, fs::Links::kNoFollow);
  return content && *content && **content == program_path;
}

Expected<void> WriteLocationFile(const std::string& location_file, const std::string& program_path) {
  return fs::WriteFileAtomically(location_file, program_path, 0666);
}

}  // namespace quorvel::sys
