/*
 * Starts gleand and learns its port through a file. Launch clears the old port file, starts the
 * child, waits for the file to appear, then rereads it until it names a port the child listens on.
 * When either wait yields no port, the registered child is killed before the error is returned.
 * The clearing has to come before the start: a file left in place would end the first wait at once
 * with an earlier port.
 */
#include "extract/remote/otherdoc/otherdoc.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "extract/remote/client/extract_call.h"
#include "extract/remote/client/ports.h"
#include "extract/remote/client/readiness.h"
#include "extract/remote/otherdoc/messages.h"
#include "extract/remote/otherdoc/port_file.h"
#include "util/fs/clean_path.h"
#include "util/fs/file_tests.h"
#include "util/log/log.h"

namespace quorvel::extract::remote::otherdoc {
namespace {

// Deletes a port file left by an earlier gleand, so that only the new one's port is read, and
// makes sure its folder exists, since gleand writes no folder.
void PreparePortFile(const std::string& port_file) {
  // Neither call throws, since both take ec, and a file that is already absent does not count as
  // an error.
  std::error_code ec;
  std::filesystem::remove(port_file, ec);
  std::filesystem::create_directories(std::filesystem::path(port_file).parent_path(), ec);
}

enum class PortFileWait { kWritten, kExited, kTimedOut };

// Looks for the file before it looks at the child, so a gleand that wrote its file and then ended
// still counts as kWritten. Only existence is tested here; the content may not be there yet, which
// is why WaitUntilServing reads the file repeatedly.
PortFileWait WaitForPortFile(const std::string& port_file, platform::ChildProcess& child, Clock& clock,
                             std::chrono::milliseconds bound) {
  const auto start = clock.Now();
  auto next_log = start;
  for (;;) {
    if (fs::Exists(port_file)) return PortFileWait::kWritten;
    if (!child.Running()) return PortFileWait::kExited;
    const auto now = clock.Now();
    if (now - start >= bound) return PortFileWait::kTimedOut;
    // Polled often so that a quick start is seen at once, logged only before each second.
    if (now >= next_log) {
      LOGD(msg::kPortSleep, std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
      // Steps on from the previous mark, not from now, so late polls do not shift the schedule: a
      // poll at 1.02 s logs and sets the next mark to 2 s.
      next_log += kPortSleepLogInterval;
    }
    clock.SleepFor(client::kPollInterval);
  }
}

// The port the file names, once gleand listens there or serve_wait has passed.
std::optional<int> WaitUntilServing(const std::string& port_file, platform::ChildProcess& child, Clock& clock,
                                    std::chrono::milliseconds bound) {
  const auto deadline = clock.Now() + bound;
  for (;;) {
    // An unreadable or still empty file becomes "" and parses as no port, so the loop simply tries
    // again.
    auto port = ParsePort(ReadWholeFile(port_file).value_or(""));
    if (port && client::ListensOn(child.Pid(), *port)) return port;
    // At the deadline a valid port is returned even if the child was not seen listening on it;
    // Launch fails with kBadPort only when the last read gave no port.
    if (clock.Now() >= deadline) return port;
    clock.SleepFor(client::kPollInterval);
  }
}

}  // namespace

std::string ProgramPath(const std::string& program_folder) { return fs::CleanPath(program_folder + "/gleand"); }
std::string PortFilePath(const std::string& program_folder) {
  return fs::CleanPath(program_folder + "/../config/gleand_port");
}
std::string LogPrefix(const std::string& program_folder) {
  return fs::CleanPath(program_folder + "/../log/gleand_log");
}

Client::Client(Options options) : ServiceClient(kRole), options_(std::move(options)) {}

Expected<client::Instance> Client::Launch() {
  const std::string& folder = options_.program_folder;
  const std::string program = ProgramPath(folder);
  const std::string port_file = PortFilePath(folder);
  const std::string log_prefix = LogPrefix(folder);
  PreparePortFile(port_file);
  LOGD(msg::kLogPath, log_prefix, " ", msg::kExePath, program, " ", msg::kPortFile, port_file);

  platform::ChildSpec spec;
  spec.argv = {program, "-ppid", std::to_string(::getpid()), "-app_log_path", log_prefix, "-app_port_file", port_file};
  spec.working_folder = folder;
  spec.in = spec.out = spec.err = platform::StdStream::Null();
  auto child = client::StartRegistered(kRole, spec);
  if (!child) return tl::unexpected(child.error());

  Clock& clock = *options_.clock;
  switch (WaitForPortFile(port_file, **child, clock, options_.port_file_wait)) {
    case PortFileWait::kWritten:
      break;
    case PortFileWait::kExited:
      client::KillRegistered(kRole, *child);
      return Fail(msg::kExited + port_file);
    case PortFileWait::kTimedOut:
      client::KillRegistered(kRole, *child);
      return Fail(msg::kNoPortFile + port_file);
  }
  auto port = WaitUntilServing(port_file, **child, clock, options_.serve_wait);
  if (!port) {
    client::KillRegistered(kRole, *child);
    return Fail(msg::kBadPort + port_file);
  }
  return client::Instance{*child, *port, {}};
}

ExtractResult Client::Extract(const std::string& path) {
  return client::PostExtract(Service(), client::EncodeExtractRequest(path), options_.timeout);
}

}  // namespace quorvel::extract::remote::otherdoc
