/*
 * Starts the firewall set-up program unless the LocationFile already names this program.
 * HandOffOfThisProgram collects the real paths and the real process start; the check works from
 * those dependencies alone, so another set can stand in for them.
 */
#include "sys/admin_hand_off.h"

#include <filesystem>

#include "platform/process.h"
#include "platform/program_path.h"
#include "sys/install_layout.h"
#include "sys/location_file.h"
#include "sys/messages.h"
#include "util/fs/clean_path.h"
#include "util/fs/file_tests.h"
#include "util/log/log.h"

namespace quorvel::sys {

// The start function captures nothing, so the result can outlive the caller's data.
HandOffDeps HandOffOfThisProgram(std::string remote_port) {
  return HandOffDeps{
      .program_path = platform::ProgramPath(),
      .location_file = DefaultLocationFile(),
      .remote_port = std::move(remote_port),
      .start_elevated = [](const std::vector<std::string>& argv, const std::string& folder) {
        platform::ChildSpec spec;
        spec.argv = argv;
        spec.working_folder = folder;
        spec.in = spec.out = spec.err = platform::StdStream::Null();  // a hidden window
        return platform::SpawnDetached(spec);
      }};
}

void CheckRequiredPermissionByAdminCmd(const HandOffDeps& deps) {
  LOGD(msg::kHandOffStep1);
  LOGD(msg::kHandOffStep2);
  if (fs::Exists(deps.location_file)) {
    LOGD(msg::kHandOffStep3);
    // A LocationFile that lacks the running program's path, as after a move to another folder,
    // does not end the check; the set-up is started again.
    if (LocationFileHolds(deps.location_file, deps.program_path)) {
      LOGD(msg::kAlreadyInit, deps.program_path);
      return;
    }
  }
  LOGD(msg::kHandOffStep4);

  const auto slash = deps.program_path.rfind('/');
  std::error_code ec;  // absolute() fails only without a working folder; the path stays as it is then
  // The slash is kept, so "/app" gives "/" and not an empty path. A program path without a slash
  // means the working folder.
  const std::string folder = fs::CleanPath(
      std::filesystem::absolute(slash == std::string::npos ? "." : deps.program_path.substr(0, slash + 1), ec).string());
  // The set-up program is looked for beside the service, and the same folder becomes its working
  // folder.
  const std::string fwprep = FwprepBeside(folder);
  LOGD(msg::kAppLogPath, FwprepLogPrefix(folder));
  LOGD(msg::kAppPath, deps.program_path);
  LOGD(msg::kAppConfigPath, deps.location_file);
  LOGD(msg::kExePath, fwprep);
  LOGD(msg::kRemoteServPort, deps.remote_port);
  // The LocationFile path is one argument of its own: blanks in it need no quoting.
  if (auto started = deps.start_elevated({fwprep, "--app_config_path", deps.location_file}, folder); !started)
    LOGD(msg::kExeInfo, started.error());
}

}  // namespace quorvel::sys
