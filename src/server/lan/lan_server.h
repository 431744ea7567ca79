#pragma once
// The LAN server: a second HTTP server, on every IPv4 interface at the `remote_port`, through
// which other machines search, open, download, preview and upload within the folders shared
// with them. Requests pass the request log, the recovery guard (status 500), the admission step
// (admission.h) and, once admitted, raise the in-flight count, so that indexing yields, while
// their handler runs under the recovery step (error_handler.h).
//
// States: stopped and serving. mu_ guards running_, start_err_, ip_list_, current_,
// generation_ and ending_; it serialises start and stop and is not held while serving.
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "global/in_flight.h"
#include "global/permit/permit_ips.h"
#include "global/permit/permit_list.h"
#include "server/lan/controller/deps.h"
#include "service/config/config.h"
#include "util/base/clock.h"
#include "util/base/error.h"

namespace quorvel::server::lan {

// How long a stop waits for the requests in progress.
inline constexpr std::chrono::seconds kShutdownDeadline{120};

class LanServer {
 public:
  struct Deps {
    const controller::Deps& handlers;
    permit::PermitList& permits;
    permit::PermitIpList& ips;
    global::InFlightRequests& in_flight;
    config::ConfigTable& config;
    std::string remote_port;           // decimal text
    std::string host = "0.0.0.0";      // every IPv4 interface; tests bind a loopback address
    std::function<std::vector<std::string>()> local_ips;  // empty: common::GetLocalIP
    Clock& clock = RealClock();        // the shut-down's wait
  };

  explicit LanServer(Deps deps);
  // Stops serving at once, cutting off requests in progress, and waits for the serving tasks.
  ~LanServer();
  LanServer(const LanServer&) = delete;
  LanServer& operator=(const LanServer&) = delete;

  // Start-up: reads "RemoteServerStatus" (stored as "-1" when missing), takes this machine's
  // addresses, loads the permits, and unless the value is exactly "-1" starts serving in a task
  // of its own. Returns at once.
  void InitRemoteHttp();

  // Serves until shut down; gives the error that ended serving (the bind's, or kServerClosed),
  // or none at once when the server is serving already.
  Expected<void> StartRemoteHttp();
  // StartRemoteHttp in a task that this object owns; the future holds its outcome once that
  // serving has ended, so a caller may wait for a start that fails.
  std::shared_future<Expected<void>> StartInTask();
  // Stops accepting requests, waits for those in progress up to kShutdownDeadline and closes
  // the rest. None when it was not serving; the deadline's error when requests outlast it.
  Expected<void> ShutdownRemoteHttp();

  bool Running() const;
  // Whether the port is bound and requests are being taken (Running is set already before the
  // bind, which may still fail).
  bool Listening() const;
  // The error that ended the last serving; empty while serving.
  std::string StartErr() const;
  // This machine's IPv4 addresses, taken by InitRemoteHttp.
  std::vector<std::string> IPList() const;

  struct Shared;  // what the request handlers share with the server; outlives every request

 private:
  // Stops serving; requests in progress get up to `wait` to end.
  Expected<void> Stop(std::chrono::milliseconds wait);

  Deps deps_;
  mutable std::mutex mu_;
  std::condition_variable closed_cv_;
  bool running_ = false;
  std::string start_err_;
  std::vector<std::string> ip_list_;
  std::shared_ptr<Shared> current_;  // of the serving server; none while stopped
  std::uint64_t generation_ = 0;     // counts starts: a serving that ends late leaves a newer one be
  bool ending_ = false;              // the object is going: no start serves any more

  std::mutex tasks_mu_;  // guards tasks_
  std::vector<std::jthread> tasks_;
};

}  // namespace quorvel::server::lan
