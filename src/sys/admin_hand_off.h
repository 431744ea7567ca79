#pragma once
// The service's hand-off of the firewall set-up: making the rules needs more rights than the
// service has, so it starts the set-up program elevated, once per install location. The
// LocationFile tells whether the set-up has already run for the running program.
#include <functional>
#include <string>
#include <vector>

#include "util/base/error.h"

namespace quorvel::sys {

struct HandOffDeps {
  std::string program_path;   // the running service program, absolute
  std::string location_file;  // the LocationFile that the set-up program writes
  std::string remote_port;    // the LAN server's port, only logged
  // Starts argv elevated in working_folder and does not wait for it.
  std::function<Expected<void>(const std::vector<std::string>& argv, const std::string& working_folder)>
      start_elevated;
};

// The hand-off of the running program: its path as the kernel knows it, the user's
// LocationFile, and a detached start with no console (on this platform the set-up program runs
// with the service's own rights: there is no elevation prompt).
HandOffDeps HandOffOfThisProgram(std::string remote_port);

// Starts the set-up program beside the service program, with the LocationFile as its
// app_config_path, unless the LocationFile already holds the program path. Never fails towards
// its caller: every outcome is only logged, at debug level. Does not wait for the set-up.
void CheckRequiredPermissionByAdminCmd(const HandOffDeps& deps);

}  // namespace quorvel::sys
