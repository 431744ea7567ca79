// gleand: the document text extraction service. scoutd starts it with its own process id, a log
// prefix and a port file, then posts file paths to POST "/extract" on the loopback address.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "extract/util/isolate/isolated_child.h"
#include "http_server.h"
#include "listener.h"
#include "messages.h"
#include "parent_watch.h"
#include "platform/process.h"
#include "port_file.h"
#include "reply_memory.h"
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
  const std::int64_t* time_limit = flags.Int("extract_time_limit", 60, "seconds one document's extraction may take");
  const std::int64_t* memory_limit = flags.Int("extract_memory_limit", 1024, "MiB of memory one document's extraction may use");
  flags.ParseOrExit(argc, argv);

  log::InitLog(*log_path, /*verbose=*/true, /*to_stdout=*/false);
  LOGD("ppid:", *ppid);
  const extract::isolate::Budget budget = extract::isolate::BudgetOf(*time_limit, *memory_limit);
  LOGD("budget:", budget.time.count(), " s ", budget.memory_mib, " MiB");
  platform::IgnoreSigpipe();
  gleand::KeepReplyMemoryBetweenRequests();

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

  gleand::ExtractServer server(std::move(listener->socket), budget);
  server.Start();
  // The server works on its own threads; the parent watch or a signal ends the process.
  for (;;) ::pause();
}
