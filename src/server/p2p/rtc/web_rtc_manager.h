#pragma once
// This instance's peer sessions: opens sessions to other machines through the signalling server
// (offering side) and serves the descriptions and candidates that other machines forward here
// (answering side). A session's descriptions and candidates are taken only from the machine it
// was opened with, as the signalling server names the sender.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/p2p/abstract/abstract.h"
#include "server/p2p/rtc/call_table.h"
#include "server/p2p/rtc/keyed_mutex.h"
#include "server/p2p/rtc/web_rtc.h"
#include "server/p2p/signal/signal_handler.h"
#include "util/base/error.h"

namespace quorvel::p2p::rtc {

// A call to another machine; keeps its session alive while it is read.
struct PeerCall {
  std::shared_ptr<WebRtc> session;
  std::unique_ptr<Call> call;  // after session: destroyed first
};

struct ManagerDeps {
  IceConfig ice;
  RequestFn on_request;  // requests arriving on accepted sessions
  CallOptions call_options;
  int connect_checks = 11;
  std::chrono::milliseconds check_interval{1000};
  // This machine's hardware addresses for the registration.
  std::function<Expected<std::vector<std::string>>()> mac_addresses;
};

class WebRtcManager final : public abstract::SignalRtcHandler {
 public:
  explicit WebRtcManager(ManagerDeps deps);
  ~WebRtcManager() override;
  WebRtcManager(const WebRtcManager&) = delete;
  WebRtcManager& operator=(const WebRtcManager&) = delete;

  // Set once, before the manager is shared.
  void SetSignalHandler(std::unique_ptr<signal::SignalHandler> handler) { signal_ = std::move(handler); }
  signal::SignalHandler* Signal() const { return signal_.get(); }
  Expected<void> InitMachineCode();
  std::string MachineId() const;

  Expected<void> AppConnection();
  Expected<PeerCall> AppRequest(const std::string& machine_id, const std::string& token, int cmd,
                                const std::string& payload, std::chrono::milliseconds first_wait);
  Expected<std::shared_ptr<WebRtc>> CheckConnection(const std::string& target);
  Expected<void> ConnectTo(const std::string& target);

  Expected<void> ProcessRtcRequest(const std::string& machine_id, const std::string& content) override;
  Expected<void> ProcessSignalRequest(const std::string& frame) override;

  // Closes every session and empties the table.
  void CloseSessions();
  // Closes the signalling connection.
  void StopSignal();
  std::size_t SessionCount() const;

 private:
  std::shared_ptr<WebRtc> Find(const std::string& session_id) const;
  std::shared_ptr<WebRtc> FindOffered(const std::string& target) const;
  void Remove(const std::shared_ptr<WebRtc>& session);
  void ResponseSignalRequest(const std::string& machine_id, bean::SignalMessage request, const Expected<void>& result);
  Expected<void> ServeConnect(const std::string& sender, const std::string& content);

  const ManagerDeps deps_;
  KeyedMutex session_locks_;
  mutable std::mutex rtc_mux_;  // guards connections_ and machine_id_; innermost
  std::map<std::string, std::shared_ptr<WebRtc>> connections_;  // by session id
  std::string machine_id_;
  std::unique_ptr<signal::SignalHandler> signal_;  // last: its tasks call in here
};

}  // namespace quorvel::p2p::rtc
