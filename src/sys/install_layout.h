#pragma once
// Where the set-up program, its log and the service lie in the installed layout: side by side
// in one program folder, the logs in "../log" of it.
#include <string>

#include "util/fs/clean_path.h"

namespace quorvel::sys {

inline std::string ScoutdBeside(const std::string& program_folder) {
  return fs::CleanPath(program_folder + "/scoutd");
}

inline std::string FwprepBeside(const std::string& program_folder) {
  return fs::CleanPath(program_folder + "/fwprep");
}

// The log prefix of the set-up program.
inline std::string FwprepLogPrefix(const std::string& program_folder) {
  return fs::CleanPath(program_folder + "/../log/init_log.txt");
}

}  // namespace quorvel::sys
