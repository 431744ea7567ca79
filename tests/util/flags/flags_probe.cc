// Child process of the command-line tests: parses like a real program and, when it goes on,
// prints what it parsed.
#include <cstdio>

#include "util/flags/flags.h"

int main(int argc, char** argv) {
  quorvel::flags::FlagSet flags(argv[0]);
  const std::string* log_path = flags.String("app_log_path", "", "app root");
  const std::int64_t* ppid = flags.Int("ppid", -100, "app root");
  flags.ParseOrExit(argc, argv);
  std::printf("app_log_path=%s ppid=%lld\n", log_path->c_str(), static_cast<long long>(*ppid));
  return 0;
}
