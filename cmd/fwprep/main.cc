// fwprep: the one-shot firewall set-up of the search service. It replaces the two inbound allow
// rules for the scoutd beside it and records that program's path in the LocationFile, so the
// service does not start it again for the same install location. Ends with status 0 also after
// a failure, which it reports on standard output and in its log.
#include <cstdio>
#include <string>

#include "platform/program_path.h"
#include "sys/firewall/rule_file.h"
#include "sys/install_layout.h"
#include "sys/location_file.h"
#include "sys/messages.h"
#include "sys/rule_setup.h"
#include "util/flags/argument_line.h"
#include "util/flags/flags.h"
#include "util/fs/clean_path.h"
#include "util/log/log.h"

int main(int argc, char** argv) {
  using namespace quorvel;
  const std::string default_location = sys::DefaultLocationFile();
  flags::FlagSet flags(argc > 0 ? argv[0] : "fwprep");
  const std::string* location = flags.String("app_config_path", default_location, "app root");
  flags::PrintArgumentLine(argc, argv);
  flags.ParseOrExit(argc, argv);

  const std::string folder = platform::ProgramFolder();
  const std::string target = sys::ScoutdBeside(folder);
  log::InitLog(sys::FwprepLogPrefix(folder), /*verbose=*/true, /*to_stdout=*/false);

  sys::firewall::RuleFile rules(sys::firewall::RuleFolder());
  sys::CheckRequiredPermission(rules, target);

  // Written whatever the rules' results: the service then does not start the set-up again for
  // this location.
  const std::string location_file = location->empty() ? *location : fs::CleanPath(*location);
  if (auto written = sys::WriteLocationFile(location_file, target); !written) {
    LOGD(sys::msg::kWriteFailLog, location_file);
    std::printf("%s\n", sys::msg::kWriteFail);
  }
  std::fflush(stdout);
  return 0;
}
