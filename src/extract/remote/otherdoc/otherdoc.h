#pragma once
// The client of gleand, the document text extraction service: starts it on first use from the
// program folder, learns its port from the port file it writes, posts one path per request and
// starts it again after a transport failure.
#include <chrono>
#include <memory>
#include <string>

#include "extract/remote/client/extract_result.h"
#include "extract/remote/client/service_client.h"
#include "util/base/clock.h"

namespace quorvel::extract::remote::otherdoc {

using client::ExtractResult;

inline constexpr const char* kRole = "gleand";
// While the port file is awaited, "port sleep:" is logged once per this interval, however often
// the file is looked for.
inline constexpr std::chrono::seconds kPortSleepLogInterval{1};

struct Options {
  std::string program_folder;  // holds gleand; "../config" and "../log" are beside it
  Clock* clock = &RealClock();
  // The wait for the port file; it also ends when gleand exits first.
  std::chrono::milliseconds port_file_wait = std::chrono::seconds(30);
  // After the port file: at most this long until the port accepts connections.
  std::chrono::milliseconds serve_wait = std::chrono::seconds(3);
  std::chrono::milliseconds timeout = std::chrono::seconds(600);
};

// The paths of one install, relative to the program folder.
std::string ProgramPath(const std::string& program_folder);  // <folder>/gleand
std::string PortFilePath(const std::string& program_folder);  // <folder>/../config/gleand_port
std::string LogPrefix(const std::string& program_folder);     // <folder>/../log/gleand_log

class Client : public client::ServiceClient {
 public:
  // ExtractStart gives an error when gleand did not write a usable port file in time.
  explicit Client(Options options);

  ExtractResult Extract(const std::string& path);

 private:
  Expected<client::Instance> Launch() override;

  Options options_;
};

}  // namespace quorvel::extract::remote::otherdoc
