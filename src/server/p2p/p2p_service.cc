/*
 * Runs the life cycle of peer access. InitP2p loads the address, verify code and permits and may
 * call StartP2P, which builds a session manager, registers it with the signalling server and only
 * then publishes it in place of the former one. Requests that arrive on a session come back
 * through ServeRequest, which queues them for the handler pool. Starting and stopping are
 * serialised by p2p_lock_, while state_mu_ is held just long enough to read or swap the published
 * manager and machine id.
 */
#include "server/p2p/p2p_service.h"

#include <nlohmann/json.hpp>

#include "server/p2p/messages.h"
#include "service/config/keys.h"
#include "util/common/machine_addrs.h"
#include "util/log/log.h"

namespace quorvel::p2p {
namespace {

constexpr std::size_t kHandlerWorkers = 8;
constexpr std::size_t kHandlerQueue = 256;

// Parses without exceptions: text that is not a JSON array gives an empty list, and elements that
// are not strings are skipped.
std::vector<std::string> TextList(const std::string& json) {
  std::vector<std::string> out;
  auto j = nlohmann::json::parse(json, nullptr, false);
  if (!j.is_array()) return out;
  for (const auto& e : j)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

}  // namespace

std::string SignalServerUrlOf(const std::string& app_server) {
  std::string url;
  for (std::size_t i = 0; i < app_server.size();) {
    if (app_server.compare(i, 4, "http") == 0) {
      url += "ws";
      i += 4;
    } else {
      url += app_server[i++];
    }
  }
  return url + "/rtc";
}

P2pService::P2pService(P2pDeps deps)
    : deps_(std::move(deps)), handler_pool_(std::make_unique<common::TaskPool>("p2p-handler", kHandlerWorkers, kHandlerQueue)) {}

// The manager goes before the pool because its request callback submits to the pool through this
// object. It is swapped out first so that its destructor does not run under state_mu_.
P2pService::~P2pService() {
  StopP2P();
  std::shared_ptr<rtc::WebRtcManager> manager;
  {
    std::lock_guard lk(state_mu_);
    manager.swap(manager_);
  }
  manager.reset();
  handler_pool_.reset();
}

// The code and permits are set before the start, so the first request already meets them. A failed
// start is only logged.
void P2pService::InitP2p(const std::string& app_server) {
  signal_server_url_ = SignalServerUrlOf(app_server);
  info_.SetP2PVerifyCode(deps_.config.GetConfig(config::kP2pVerifyCode, config::NewP2pVerifyCode()));
  auto setup = deps_.setup.GetSetup();
  info_.SetAccessPermitList(setup.P2pAccessPermitList);
  if (setup.P2pStatus) {
    auto started = StartP2P();
    LOGE(msg::kStartResult, started ? std::string("ok") : started.error().text);
  }
}

// The configuration is read anew for each manager, so changed ICE settings take effect at the next
// start that builds one.
rtc::ManagerDeps P2pService::ManagerDepsOf() {
  rtc::ManagerDeps d;
  d.ice.stun_servers = TextList(deps_.config.GetConfig(config::kP2pStunServers, config::kP2pStunServersDefault));
  d.ice.local_addresses =
      TextList(deps_.config.GetConfig(config::kP2pIceLocalAddresses, config::kP2pIceLocalAddressesDefault));
  d.on_request = [this](bean::RtcMessage req, std::string machine_id, std::shared_ptr<rtc::WebRtc> session) {
    ServeRequest(std::move(req), std::move(machine_id), std::move(session));
  };
  d.mac_addresses = [] { return common::GetMacAddr(); };
  return d;
}

void P2pService::ServeRequest(bean::RtcMessage req, std::string machine_id, std::shared_ptr<rtc::WebRtc> session) {
  // The task shares ownership of the session, which keeps the writer alive until the handler
  // returns, even if the manager drops the session meanwhile.
  auto task = [this, req = std::move(req), machine_id = std::move(machine_id), session = std::move(session)] {
    try {
      if (deps_.handle_request) deps_.handle_request(req, machine_id, *session);
    } catch (const StoreError& e) {
      LOGE("peer request failed:", e.what());
    }
  };
  if (!handler_pool_->TrySubmit(std::move(task))) LOGE("peer request dropped: too many waiting");
}

Expected<void> P2pService::StartP2P() {
  std::lock_guard lk(p2p_lock_);
  // A start while the connection is up changes nothing; one whose connection was lost goes on to
  // build a new manager.
  if (started_.load()) {
    auto current = Manager();
    if (current && current->Signal() && current->Signal()->IsConnected()) return {};
  }
  started_.store(false);
  auto manager = std::make_shared<rtc::WebRtcManager>(ManagerDepsOf());
  auto handler = signal::GetSignalHandler(signal_server_url_, *manager);
  if (!handler) {
    LOGE("GetSignalHandler:", handler.error().text);
    return tl::unexpected(handler.error());
  }
  // Registration comes after this because it needs the signalling connection.
  manager->SetSignalHandler(std::move(*handler));
  if (auto registered = manager->InitMachineCode(); !registered) {
    LOGE("InitMachineCode:", registered.error().text);
    manager->StopSignal();
    return registered;
  }
  std::shared_ptr<rtc::WebRtcManager> old;
  {
    std::lock_guard sl(state_mu_);
    old = manager_;
  }
  // Stopped outside state_mu_, which must stay the innermost lock.
  if (old) {
    old->StopSignal();
    old->CloseSessions();
  }
  {
    std::lock_guard sl(state_mu_);
    manager_ = manager;
    machine_id_ = manager->MachineId();
  }
  started_.store(true);
  return {};
}

// The manager stays published, so Manager and MachineId still answer after a stop; the cleared
// flag makes the next start build a new one.
void P2pService::StopP2P() {
  std::lock_guard lk(p2p_lock_);
  started_.store(false);
  if (auto manager = Manager()) {
    manager->StopSignal();
    manager->CloseSessions();
  }
}

std::string P2pService::ChangeToken() {
  std::string code = config::NewP2pVerifyCode();
  deps_.config.SetConfig(config::kP2pVerifyCode, code);
  info_.SetP2PVerifyCode(code);  // the old code admits nobody from now on
  return code;
}

std::string P2pService::MachineId() const {
  std::lock_guard lk(state_mu_);
  return machine_id_;
}

std::shared_ptr<rtc::WebRtcManager> P2pService::Manager() const {
  std::lock_guard lk(state_mu_);
  return manager_;
}

}  // namespace quorvel::p2p
