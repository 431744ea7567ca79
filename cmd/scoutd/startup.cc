#include "startup.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <climits>
#include <future>
#include <memory>
#include <thread>
#include <iostream>
#include <string>
#include <vector>

#include "messages.h"
#include "parent_watch.h"
#include "platform/children.h"
#include "platform/process.h"
#include "platform/program_path.h"
#include "service.h"
#include "sys/admin_hand_off.h"
#include "util/common/spawn.h"
#include "util/flags/argument_line.h"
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

[[noreturn]] void ExitNow(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

// SIGINT and SIGTERM are taken by one thread with sigwait: blocked here, before any other thread
// starts, so every later thread inherits the mask and none is interrupted by them.
sigset_t BlockStopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return set;
}

// How long the end of the process waits for the indexing tasks before it leaves them: a walk
// in progress only looks at its stop request between folders.
constexpr auto kTaskEndWait = std::chrono::seconds(10);

// Stops the service in order: the local API, the tasks, the helper programs; the stores close
// with the service when the tasks ended in time. Committed writes are in the stores' journals
// either way.
[[noreturn]] void EndService(std::unique_ptr<Service> service, int status) {
  service->Stop();
  service->KillHelpers();
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> joined = ended->get_future();
  std::thread([&service, ended] {
    service->JoinTasks();
    ended->set_value();
  }).detach();
  if (joined.wait_for(kTaskEndWait) == std::future_status::ready) {
    service.reset();
  } else {
    LOGE(msg::kTasksStillRunning);
    service.release();  // still in use by the tasks; the process ends around them
  }
  ExitNow(status);
}

}  // namespace

int Run(int argc, char** argv) {
  platform::IgnoreSigpipe();
  const sigset_t stop_signals = BlockStopSignals();
  flags::PrintArgumentLine(argc, argv);
  const Options opts = ParseOptions(argc, argv);
  log::InitLog(opts.app_log_path, true, true);
  LOGD("appData:", opts.app_data_path);

  // An id beyond any process id names no process (the parent counts as gone); one below any
  // int is as good as none.
  const int ppid = opts.ppid > INT_MAX ? INT_MAX : opts.ppid < 0 ? -1 : static_cast<int>(opts.ppid);
  Spawn("ParentWatch", [ppid](std::stop_token) {
    WatchParent(ppid, RealClock(), [](int status) { ExitNow(status); });
  }).detach();
  // The firewall set-up runs on its own; start-up does not wait for it.
  Spawn("FirewallHandOff", [handoff = sys::HandOffOfThisProgram(std::to_string(opts.remote_port))](std::stop_token) {
    sys::CheckRequiredPermissionByAdminCmd(handoff);
  }).detach();

  auto opened = Service::Open(opts.app_data_path, platform::ProgramFolder(), std::to_string(opts.remote_port));
  if (!opened) {
    LOGE("InitDs error:", opened.error());
    std::cerr << "scoutd: cannot open the index databases: " << opened.error().text << std::endl;
    ExitNow(1);
  }
  std::unique_ptr<Service> service = std::move(*opened);
  service->StartTasks();
  service->StartRemoteAccess();
  service->InitP2p(opts.app_server);

  Service* running = service.get();
  Spawn("StopSignals", [running, stop_signals](std::stop_token) {
    int signal = 0;
    if (sigwait(&stop_signals, &signal) != 0) return;
    LOGD(msg::kStopSignal, signal);
    running->Stop();
  }).detach();

  // The local API serves for the life of the process, until a stop signal ends it.
  auto served = service->Serve(opts.app_port_file, opts.port);
  if (served) EndService(std::move(service), 0);
  // A failure must not look like success: end the helper programs and report it.
  LOGE("InitLocalHttp error:", served.error());
  std::cerr << "scoutd: the local API failed: " << served.error().text << std::endl;
  platform::KillChildren(std::vector<std::string>(std::begin(kChildRoles), std::end(kChildRoles)));
  EndService(std::move(service), 1);
}

}  // namespace quorvel::scoutd
