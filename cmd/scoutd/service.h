#pragma once
// The service's composition root: the one owner of the stores, the setup, the queues, the
// coordinator and indexers, the helper-program clients and the local API. Start-up builds one;
// each part gets what it uses through its Deps, never through a process-wide instance.
//
// Members are declared in the order they depend on each other, so destruction runs backwards:
// the server and the tasks end before what they use goes away.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "datastore/stores.h"
#include "feishu/core/feishu.h"
#include "extract/remote/services.h"
#include "global/in_flight.h"
#include "global/ocr.h"
#include "global/permit/permit_ips.h"
#include "global/permit/permit_list.h"
#include "global/remoteaccess/remote_access_list.h"
#include "global/start_signal.h"
#include "search/fileindex/common_index.h"
#include "search/fileindex/config_sync.h"
#include "search/fileindex/cron/weekly_schedule.h"
#include "search/fileindex/increment/increment.h"
#include "search/fileindex/index_clean.h"
#include "search/fileindex/index_file_content.h"
#include "search/fileindex/index_queues.h"
#include "search/fileindex/index_single_file_name.h"
#include "search/fileindex/timer/interval_timer.h"
#include "server/local/controller/deps.h"
#include "server/local/local_server.h"
#include "server/lan/controller/deps.h"
#include "server/lan/lan_server.h"
#include "server/p2p/p2p_service.h"
#include "service/config/config.h"
#include "service/config/setup.h"
#include "service/duplicate.h"
#include "util/base/error.h"

namespace quorvel::scoutd {

class Service {
 public:
  // Opens the nine stores of the data folder of app_data_path with the tokenizer from
  // bin_folder, and builds every part over them; nothing runs yet.
  static Expected<std::unique_ptr<Service>> Open(const std::string& app_data_path, const std::string& bin_folder,
                                                 std::string remote_port);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Starts the indexing tasks. Once only, and not after Stop.
  void StartTasks();

  // Loads the remote machines, the approved addresses and the permits, and starts the LAN server
  // in a task of its own when the configuration asks for it.
  void StartRemoteAccess();

  // Starts the local API (see server::local::InitLocalHttp) and serves until Stop; an error when
  // no port could be bound.
  Expected<void> Serve(const std::string& app_port_file, const std::string& port);

  // Ends serving (Serve returns) and asks the tasks to stop. Any thread; idempotent.
  void Stop();

  // Kills every helper program the service started.
  void KillHelpers();

  // Waits for the tasks to end after Stop; a run in progress ends at its next stop check.
  void JoinTasks();

  // The port of this machine's LAN server, as given on the command line.
  const std::string& RemoteServPort() const { return remote_port_; }
  // Peer-to-peer access at start-up: verify code and permits loaded, started when the setup
  // says so. app_server is the signalling server's address.
  void InitP2p(const std::string& app_server) { p2p_.InitP2p(app_server); }

 private:
  Service(std::unique_ptr<datastore::Stores> stores, const std::string& bin_folder, std::string remote_port);

  std::unique_ptr<datastore::Stores> stores_;
  config::ConfigTable config_;
  config::Setup setup_;
  global::StartSignal start_;
  global::InFlightRequests in_flight_;
  global::OcrFlags ocr_flags_;  // what "/get_ocr_info" finds of the recognition service
  fileindex::IndexQueues queues_;
  extract::remote::Services extractors_;
  fileindex::IndexFileContent content_;
  fileindex::CommonIndex index_;
  fileindex::IndexSingleFileName single_;
  fileindex::increment::Increment increment_;  // watchd and its change records
  fileindex::ConfigSync config_sync_;
  fileindex::IndexClean index_clean_;
  fileindex::cron::WeeklySchedule schedule_;
  fileindex::timer::IntervalTimer timer_;
  service::DuplicateHashing hashing_;  // "/select_duplicate"'s threads, apart from the API's
  feishu::core::Feishu feishu_;  // cloud documents: client, login state, downloads
  std::atomic<int> api_port_{0};  // the local API's port, for the cloud login's callback
  p2p::P2pService p2p_;  // peer-to-peer access; its routes and setup fields through api_deps_
  server::local::controller::Deps api_deps_;
  std::string remote_port_;
  permit::PermitList permits_;
  permit::PermitIpList permit_ips_;
  remoteaccess::RemoteAccessList remote_access_;
  server::lan::controller::Deps lan_deps_;
  server::lan::LanServer lan_;  // stops serving before the parts above go

  std::mutex mu_;  // guards the four members below; never held while a task is waited for
  std::unique_ptr<server::local::LocalServer> server_;
  bool stopped_ = false;
  bool tasks_started_ = false;
  std::vector<std::jthread> tasks_;
};

}  // namespace quorvel::scoutd
