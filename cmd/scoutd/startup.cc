#include "startup.h"

#include <climits>
#include <iostream>
#include <string>
#include <vector>

#include "datastore/stores.h"
#include "global/remote_port.h"
#include "parent_watch.h"
#include "platform/children.h"
#include "platform/process.h"
#include "search/fileindex/common/start.h"
#include "server/local/init_local_http.h"
#include "util/common/spawn.h"
#include "util/flags/flags.h"
#include "util/log/log.h"

namespace quorvel::scoutd {

namespace {

Options ParseOptions(int argc, char** argv) {
  flags::FlagSet set(argc > 0 ? argv[0] : "scoutd");
  const std::string* port_file = set.String("app_port_file", "foo", "app root");
  const std::string* debug = set.String("app_debug", "1", "app root");
  const std::string* log_path = set.String("app_log_path", "", "app root");
  const std::string* data_path = set.String("app_data_path", "", "app root");
  const std::string* status_path = set.String("app_status_path", "", "app_status_path");
  const std::string* port = set.String("port", "0", "app root");
  const std::int64_t* remote_port = set.Int("remote_port", 22243, "app root");
  const std::string* app_server = set.String("app_server", "0", "app root");
  const std::int64_t* ppid = set.Int("ppid", -1, "app root");
  set.ParseOrExit(argc, argv);
  return Options{*port_file, *debug, *log_path, *data_path, *status_path, *port, *remote_port, *app_server, *ppid};
}

// The argument list, program path first, as one line: "[a b c]".
void PrintArguments(int argc, char** argv) {
  std::string line = "[";
  for (int i = 0; i < argc; ++i) {
    if (i) line += ' ';
    line += argv[i];
  }
  line += "]\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

[[noreturn]] void ExitNow(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

int Run(int argc, char** argv) {
  platform::IgnoreSigpipe();
  PrintArguments(argc, argv);
  const Options opts = ParseOptions(argc, argv);
  global::SetRemoteServPort(std::to_string(opts.remote_port));
  log::InitLog(opts.app_log_path, true, true);
  LOGD("appData:", opts.app_data_path);

  // An id beyond any process id names no process (the parent counts as gone); one below any
  // int is as good as none.
  const int ppid = opts.ppid > INT_MAX ? INT_MAX : opts.ppid < 0 ? -1 : static_cast<int>(opts.ppid);
  Spawn("ParentWatch", [ppid](std::stop_token) {
    WatchParent(ppid, RealClock(), [](int status) { ExitNow(status); });
  }).detach();

  if (auto opened = datastore::InitDs(opts.app_data_path); !opened) {
    LOGE("InitDs error:", opened.error());
    std::cerr << "scoutd: cannot open the index databases: " << opened.error().text << std::endl;
    ExitNow(1);
  }
  fileindex::common::Start();

  // The local API serves for the life of the process. The tasks still run when it returns, so
  // the process ends at once rather than through static destructors.
  auto served = server::local::InitLocalHttp(opts.app_port_file, opts.port);
  if (served) ExitNow(0);
  // A failure must not look like success: end the helper programs and report it.
  LOGE("InitLocalHttp error:", served.error());
  std::cerr << "scoutd: the local API failed: " << served.error().text << std::endl;
  platform::KillChildren(std::vector<std::string>(std::begin(kChildRoles), std::end(kChildRoles)));
  ExitNow(1);
}

}  // namespace quorvel::scoutd
