#pragma once
// The command line that starts watchd.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::fileindex::increment {

// The argument form of a folder list: each folder escaped like a change-record path field (so
// a "," in a name cannot split it), joined by ",", in standard base64 with padding.
std::string ProcessPaths(const std::vector<std::string>& folders);

struct MonitorArgs {
  std::vector<std::string> folders;
  std::vector<std::string> excluded;
  std::vector<std::string> extensions;
  std::int64_t interval_minutes = 0;
  // When positive, the flush interval in seconds in place of the one made of interval_minutes.
  std::int64_t flush_seconds = 0;
};

// watchd's argv: the program in the watchbox folder, the folders, the extensions joined by ",",
// the watchbox folder as output folder, the flush interval (interval_minutes * 60 - 120
// seconds; watchd takes 0 or less as 300), and the excluded folders followed by the watchbox
// folder, so that watchd never reports its own files.
std::vector<std::string> WatchdArgv(const std::string& watchbox, const MonitorArgs& args);

}  // namespace quorvel::fileindex::increment
