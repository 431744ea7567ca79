// gleand: the document text extraction service. scoutd starts it with its own process id, a log
// prefix and a port file, then posts file paths to POST "/extract" on the loopback address.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "http_server.h"
#include "listener.h"
#include "messages.h"
#include "parent_watch.h"
#include "platform/process.h"
#include "port_file.h"
#include "util/base/clock.h"
#include "util/common/spawn.h"
#include "util/flags/flags.h"
#include "util/log/log.h"

int main(int argc, char** argv) {
  using namespace quorvel;
  flags::FlagSet flags(argv[0]);
  const std::string* port_file = flags.String("app_port_file", "port00001", "app root");
  const std::string* log_path = flags.String("app_log_path", "extract000001", "app root");
  const std::int64_t* ppid = flags.Int("ppid", -100, "app root");
  flags.String("app_debug", "1", "app root");
  flags.ParseOrExit(argc, argv);

  log::InitLog(*log_path, /*verbose=*/true, /*to_stdout=*/false);
  LOGD("ppid:", *ppid);
  platform::IgnoreSigpipe();

  std::jthread watch = Spawn("ParentWatch", [ppid = *ppid](std::stop_token stop) {
    gleand::ParentWatch(ppid, RealClock(), gleand::SystemParentWatchHooks(), std::move(stop));
  });

  auto listener = gleand::ListenOnFirstFreePort("127.0.0.1", gleand::kFirstPort, gleand::kPortTries);
  if (!listener) {
    LOGE(listener.error().text);
    std::fprintf(stderr, "gleand: no free port: %s\n", listener.error().text.c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }

  if (auto written = gleand::WritePortFile(*port_file, listener->port); !written) {
    LOGE(written.error().text);
    std::printf("%s\n", gleand::kWriteFail);
    std::fflush(stdout);
  }

  gleand::ExtractServer server(std::move(listener->socket));
  server.Start();
  // The server works on its own threads; the parent watch or a signal ends the process.
  for (;;) ::pause();
}
