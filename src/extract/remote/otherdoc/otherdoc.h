#pragma once
// The client of gleand, the document text extraction service: starts it on first use from the
// program folder, learns its port from the port file it writes, posts one path per request and
// starts it again after a transport failure.
#include <chrono>
#include <memory>
#include <string>

#include "extract/remote/client/extract_result.h"
#include "extract/remote/client/supervisor.h"
#include "util/common/clock.h"

namespace quorvel::extract::remote::otherdoc {

using client::ExtractResult;

inline constexpr const char* kRole = "gleand";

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

class Client {
 public:
  explicit Client(Options options);

  // Starts gleand unless it runs; an error when it did not write a usable port file in time.
  Expected<void> ExtractStart();
  // Kills the running gleand and starts a new one.
  Expected<void> ExtractReStart();
  ExtractResult Extract(const std::string& path);
  // Kills gleand (also done when the client is destroyed).
  void Stop();
  // The port of the running gleand, 0 when none runs. For tests.
  int Port();

 private:
  Expected<client::Instance> Launch();

  Options options_;
  client::Supervisor service_;
};

// The process-wide client, over the running program's folder.
Client& Default();

// The package's calls, on Default().
void ExtractStart();
void ExtractReStart();
ExtractResult Extract(const std::string& path);

}  // namespace quorvel::extract::remote::otherdoc
