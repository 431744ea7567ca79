#pragma once
#include <cstdint>
#include <string>

namespace quorvel::scoutd {

// The options of the command line, as parsed.
struct Options {
  std::string app_port_file;
  std::string app_debug;
  std::string app_log_path;
  std::string app_data_path;
  std::string app_status_path;
  std::string port;
  std::int64_t remote_port = 22243;
  std::string app_server;
  std::int64_t ppid = -1;
};

// The whole life of the service; returns the process exit status.
int Run(int argc, char** argv);

}  // namespace quorvel::scoutd
