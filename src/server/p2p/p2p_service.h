#pragma once
// Switches peer-to-peer access on and off: the signalling connection and its registration, the
// session manager, the verify code and the machine permits. One per service, owned by the
// composition root.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <functional>

#include "server/p2p/abstract/abstract.h"
#include "server/p2p/p2pinfo/p2p_info.h"
#include "server/p2p/rtc/web_rtc_manager.h"
#include "service/config/config.h"
#include "service/config/setup.h"
#include "util/common/task_pool.h"

namespace quorvel::p2p {

// Serves one request that another machine sent over a data channel (the handlers).
using RequestHandler =
    std::function<void(const bean::RtcMessage& request, const std::string& machine_id, abstract::RtcResponseWriter& w)>;

struct P2pDeps {
  config::ConfigTable& config;
  config::Setup& setup;
  RequestHandler handle_request;  // runs on the service's bounded pool
};

// "http" replaced by "ws" everywhere, then "/rtc" appended.
std::string SignalServerUrlOf(const std::string& app_server);

class P2pService {
 public:
  explicit P2pService(P2pDeps deps);
  ~P2pService();
  P2pService(const P2pService&) = delete;
  P2pService& operator=(const P2pService&) = delete;

  // Start-up: the verify code and permits are loaded; access starts when the setup says so.
  void InitP2p(const std::string& app_server);
  Expected<void> StartP2P();
  void StopP2P();
  // A new verify code, stored and in force at once.
  std::string ChangeToken();

  bool Started() const { return started_.load(); }
  std::string MachineId() const;
  // The manager of the last successful start, or none.
  std::shared_ptr<rtc::WebRtcManager> Manager() const;
  p2pinfo::P2pInfo& Info() { return info_; }

 private:
  rtc::ManagerDeps ManagerDepsOf();
  void ServeRequest(bean::RtcMessage req, std::string machine_id, std::shared_ptr<rtc::WebRtc> session);

  P2pDeps deps_;
  p2pinfo::P2pInfo info_;
  std::string signal_server_url_;  // set once by InitP2p
  std::mutex p2p_lock_;            // serialises StartP2P and StopP2P; outermost
  std::atomic<bool> started_{false};
  mutable std::mutex state_mu_;  // guards manager_ and machine_id_; innermost
  std::shared_ptr<rtc::WebRtcManager> manager_;
  std::string machine_id_;
  // Requests from other machines; signalling keeps workers of its own (signal_handler.h).
  std::unique_ptr<common::TaskPool> handler_pool_;
};

}  // namespace quorvel::p2p
