#pragma once
// One peer session on GStreamer's webrtcbin (ICE through libnice): its data channel "data", the
// exchange of descriptions and candidates through the session manager, and the calls over the
// channel. The offering side sends requests and matches their replies; the answering side hands
// each request to on_request and writes the replies back.
//
// webrtcbin's callbacks run on its own threads: they only record and hand off, never read its
// properties and never wait for the other machine (candidates go out on this session's sender).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bean/rtc_message.h"
#include "server/p2p/abstract/abstract.h"
#include "server/p2p/rtc/call_table.h"
#include "util/base/error.h"

namespace quorvel::p2p::rtc {

struct IceConfig {
  std::vector<std::string> stun_servers;     // "stun:host:port"; webrtcbin uses the first
  std::vector<std::string> local_addresses;  // empty: every interface
  unsigned min_port = 10000;
  unsigned max_port = 11000;
};

class WebRtc;
// A request that arrived on the answering side, with the requesting machine's id.
using RequestFn = std::function<void(bean::RtcMessage request, std::string machine_id, std::shared_ptr<WebRtc> session)>;

class WebRtc final : public abstract::RtcResponseWriter, public std::enable_shared_from_this<WebRtc> {
 public:
  static Expected<std::shared_ptr<WebRtc>> Create(const IceConfig& config, bool is_offer,
                                                  abstract::SignalRtcHandler& handler, RequestFn on_request,
                                                  CallOptions call_options = {});
  ~WebRtc() override;

  void SetPeer(std::string session_id, std::string machine_id);
  std::string SessionId() const;
  std::string MachineId() const;
  bool IsOffer() const { return is_offer_; }

  Expected<void> CreateOfferSDP();
  Expected<void> CreateAnswerSDP();
  Expected<void> AddSDP(const std::string& sdp_json);
  Expected<void> AddCandidate(const std::string& line);
  void SharePendingCandidate();

  // Up to `checks` looks, `interval` apart: connected with the channel open; false at once when
  // the connection failed or closed or the channel is closing.
  bool IsConnected(int checks = 11, std::chrono::milliseconds interval = std::chrono::seconds(1));
  std::unique_ptr<Call> Request(int cmd, const std::string& token, const std::string& payload,
                                std::chrono::milliseconds first_wait);
  Expected<void> WriteResponse(std::string bytes) override;
  void Close();

  struct Gst;  // the GStreamer objects and callbacks

 private:
  WebRtc(bool is_offer, abstract::SignalRtcHandler& handler, RequestFn on_request, CallOptions call_options);
  Expected<void> ShareSdp(const std::string& type, const std::string& sdp_text);
  void OnLocalCandidate(std::string line);
  void OnMessage(std::string bytes);
  void OnChannelClosed();
  void SendCandidates(std::stop_token stop);

  const bool is_offer_;
  abstract::SignalRtcHandler& handler_;
  RequestFn on_request_;
  CallTable calls_;
  std::unique_ptr<Gst> gst_;

  mutable std::mutex peer_mu_;  // guards session_id_ and machine_id_; innermost
  std::string session_id_;
  std::string machine_id_;

  std::mutex candidates_mu_;  // guards the members below
  std::condition_variable_any candidates_cv_;
  bool has_remote_description_ = false;
  std::vector<std::string> pending_candidates_;  // gathered before the remote description
  std::deque<std::string> to_send_;
  std::jthread sender_;  // last: stopped first
};

}  // namespace quorvel::p2p::rtc
