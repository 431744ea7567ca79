#pragma once
// The LocationFile: its whole content is the absolute path of the scoutd for which the firewall
// rules were made, as bytes, with no line end. The set-up program writes it; the service reads
// it to learn whether the set-up has run for its install location.
#include <string>

#include "util/base/error.h"

namespace quorvel::sys {

inline constexpr const char* kLocationFileName = "quorvel_current_loc.txt";

// The user's home folder joined with kLocationFileName; the bare name (relative to the working
// folder) when there is no home folder.
std::string DefaultLocationFile();

// Whether the file holds exactly program_path, byte for byte. A file that cannot be read does
// not; neither does a symbolic link, which is never followed.
bool LocationFileHolds(const std::string& location_file, const std::string& program_path);

// Makes program_path the whole content of the file: written to a new temporary file beside it,
// then renamed over it, so a symbolic link at its place is replaced, never written through.
Expected<void> WriteLocationFile(const std::string& location_file, const std::string& program_path);

}  // namespace quorvel::sys
