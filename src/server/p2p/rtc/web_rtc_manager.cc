/*
 * Opens peer sessions to other machines over a signalling channel and answers the sessions that
 * other machines open here. AppRequest goes through CheckConnection, which reuses a live offered
 * session or lets ConnectTo announce a new one to the peer, store it and create the offer. In the
 * other direction ProcessSignalRequest reads a forwarded frame: ServeConnect stores an accepted
 * session, and later descriptions and candidates find it by id. Both directions share connections_
 * under rtc_mux_, which is released before a session is closed. InitMachineCode comes before
 * sessions are opened, because the peer compares the id it stores with the sender.
 */
#include "server/p2p/rtc/web_rtc_manager.h"

#include "bean/signal_message.h"
#include "server/p2p/rtc/messages.h"
#include "util/common/rand_string.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace quorvel::p2p::rtc {
namespace {

constexpr std::size_t kSessionNonceLength = 16;

// The comma is added only once out holds text, so "a" and "b" give "a,b" and an empty list gives
// an empty string.
std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : ",") + s;
  return out;
}

// A string shorter than the prefix compares as unequal, so no length check is needed.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

WebRtcManager::WebRtcManager(ManagerDeps deps) : deps_(std::move(deps)) {}

WebRtcManager::~WebRtcManager() {
  signal_.reset();  // no forwarded request runs any more
  // Sessions are handed *this when they are created, so they are closed here, while the table and
  // its mutex still exist.
  CloseSessions();
}

std::string WebRtcManager::MachineId() const {
  std::lock_guard lk(rtc_mux_);
  return machine_id_;
}

// Without a mac_addresses function an empty list is registered; an error from that function or
// from the request leaves the earlier machine_id_ untouched.
Expected<void> WebRtcManager::InitMachineCode() {
  if (!signal_) return Fail(msg::kNotInited);
  auto macs = deps_.mac_addresses ? deps_.mac_addresses() : Expected<std::vector<std::string>>(std::vector<std::string>{});
  if (!macs) {
    LOGE("getMacAddr Err:", macs.error().text);
    return tl::unexpected(macs.error());
  }
  auto reply = signal_->Request(bean::kSignalCmdRegister, "", Join(*macs));
  if (!reply) {
    LOGE("CmdRegister Err:", reply.error().text);
    return tl::unexpected(reply.error());
  }
  auto code = fields::ParseJson<bean::RegistRes>(*reply).Code;
  // Locked only after the blocking request, so that waiting for the server does not hold up
  // session lookups.
  std::lock_guard lk(rtc_mux_);
  machine_id_ = code;
  return {};
}

Expected<void> WebRtcManager::AppConnection() {
  if (!signal_) return Fail(msg::kNotInited);
  if (!signal_->IsConnected()) (void)signal_->InitWsConnect();
  // The dial's own error is dropped: the state afterwards decides, and callers get one message
  // whatever the cause.
  if (!signal_->IsConnected()) return Fail(msg::kSignalConnectIssue);
  return {};
}

// first_wait goes to the session's Request only; the time spent connecting beforehand is governed
// by the checks and interval in deps_.
Expected<PeerCall> WebRtcManager::AppRequest(const std::string& machine_id, const std::string& token, int cmd,
                                             const std::string& payload, std::chrono::milliseconds first_wait) {
  auto session = CheckConnection(machine_id);
  if (!session) return tl::unexpected(session.error());
  PeerCall pc;
  pc.session = *session;
  pc.call = pc.session->Request(cmd, token, payload, first_wait);
  return pc;
}

Expected<std::shared_ptr<WebRtc>> WebRtcManager::CheckConnection(const std::string& target) {
  const std::string own = MachineId();
  // One caller at a time handles a target: with own "A" and target "B" the key is "A::B". A second
  // caller for the same target then finds the session the first one made instead of opening
  // another.
  auto lock = session_locks_.Lock(own + "::" + target);
  auto session = FindOffered(target);
  LOGD(own + "::" + target, ":", session != nullptr);
  if (session) {
    if (session->IsConnected(deps_.connect_checks, deps_.check_interval)) return session;
    // Taken out of the table before it is closed, so that no lookup hands out a dying session and
    // the FindOffered after ConnectTo cannot return it again.
    Remove(session);
    session->Close();
  }
  if (auto connected = ConnectTo(target); !connected) return tl::unexpected(connected.error());
  // ConnectTo returns no session, so it is looked up; a CloseSessions in between may already have
  // emptied the table.
  session = FindOffered(target);
  if (!session) return Fail(msg::kConnectionNotExisted);
  if (session->IsConnected(deps_.connect_checks, deps_.check_interval)) return session;
  session->Close();
  return Fail(msg::kConnectFailed);
}

Expected<void> WebRtcManager::ConnectTo(const std::string& target) {
  const std::string own = MachineId();
  // Before registration own is empty, so an empty target is refused here as well.
  if (target == own) return Fail(msg::kConnectSelf);
  // The offering side gets no request function, whereas ServeConnect passes on_request.
  auto session = WebRtc::Create(deps_.ice, true, *this, nullptr, deps_.call_options);
  if (!session) {
    LOGE("CreateWebRtc Err:", session.error().text);
    return tl::unexpected(session.error());
  }
  // The id names both machines and a nonce from a cryptographic source, so that no third machine
  // can guess it.
  const std::string session_id = own + "::" + target + "::" + common::RandString(kSessionNonceLength);
  (*session)->SetPeer(session_id, target);
  bean::ConnectReq req{bean::kRtcCmdConnect, session_id, "", own};
  // The peer has to accept the id before anything else is sent, since it answers kSessionNotExist
  // to an offer for an id it has not stored. A refusal leaves no table entry to undo.
  if (auto sent = ProcessRtcRequest(target, fields::DumpJson(fields::ToJson(req))); !sent) {
    LOGE("ConnectTo Err:", sent.error().text);
    (*session)->Close();
    return sent;
  }
  {
    // Stored before the offer is created, because the peer's answer and candidates are matched
    // through this table and would be refused if they came first.
    std::lock_guard lk(rtc_mux_);
    connections_[session_id] = *session;
  }
  (void)(*session)->CreateOfferSDP();  // a failed offer shows as a session that never connects
  return {};
}

Expected<void> WebRtcManager::ProcessRtcRequest(const std::string& machine_id, const std::string& content) {
  if (!signal_) return Fail(msg::kNotInited);
  auto reply = signal_->Request(bean::kSignalCmdForward, machine_id, content);
  if (!reply) {
    LOGE("ProcessRtcRequest Err:", reply.error().text);
    return tl::unexpected(reply.error());
  }
  auto res = fields::ParseJson<bean::CommonRes>(*reply);
  // A reply that arrives can still be a refusal: the other machine puts its status into the
  // content, and its ErrMsg becomes the error here.
  if (res.Status == bean::kCommonStatusFailure) return Fail(res.ErrMsg);
  return {};
}

Expected<void> WebRtcManager::ServeConnect(const std::string& sender, const std::string& content) {
  auto req = fields::ParseJson<bean::ConnectReq>(content);
  // The sender opens sessions in its own name only, and only to this machine.
  if (req.FromMachineId != sender || !StartsWith(req.SessionId, sender + "::" + MachineId() + "::"))
    return Fail(msg::kNotThePeerOfTheSession);
  // Created before the table is touched, so that a failure leaves the sender's earlier session in
  // place.
  auto session = WebRtc::Create(deps_.ice, false, *this, deps_.on_request, deps_.call_options);
  if (!session) return tl::unexpected(session.error());
  (*session)->SetPeer(req.SessionId, sender);
  // Replaced sessions are only collected under rtc_mux_ and closed after its release, as it is the
  // innermost lock.
  std::vector<std::shared_ptr<WebRtc>> replaced;
  {
    std::lock_guard lk(rtc_mux_);
    // A machine that connects again replaces the session it had opened here.
    for (auto it = connections_.begin(); it != connections_.end();) {
      // A session this machine opened to the same sender is kept, so two machines can hold one in
      // each direction.
      if (it->first == req.SessionId || (!it->second->IsOffer() && it->second->MachineId() == sender)) {
        replaced.push_back(it->second);
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
    connections_[req.SessionId] = *session;
  }
  for (auto& old : replaced) old->Close();
  return {};
}

// Each return here is a success; failures travel to the sender in the reply instead. The content
// is parsed first for its command and session id, then again as the type that the command calls
// for.
Expected<void> WebRtcManager::ProcessSignalRequest(const std::string& frame) {
  LOGD("ProcessSignalRequest:", frame.size());
  auto m = fields::ParseJson<bean::SignalMessage>(frame);
  auto payload = fields::ParseJson<bean::RtcSignalMessage>(m.Content);
  const std::string sender = m.MachineId;  // named by the signalling server
  const std::string& cmd = payload.Cmd;
  if (cmd == bean::kRtcCmdConnect) {
    ResponseSignalRequest(sender, m, ServeConnect(sender, m.Content));
    return {};
  }
  const bool sdp = cmd == bean::kRtcCmdOfferSdp || cmd == bean::kRtcCmdAnswerSdp;
  const bool candidate = cmd == bean::kRtcCmdOfferCandidate || cmd == bean::kRtcCmdAnswerCandidate;
  if (!sdp && !candidate) return {};  // not answered
  auto session = Find(payload.SessionId);
  if (!session) {
    ResponseSignalRequest(sender, m, Fail(msg::kSessionNotExist));
    return {};
  }
  // Offers and the offering side's candidates go to accepted sessions, answers to opened ones,
  // and only from the machine the session is with.
  const bool from_offering_side = cmd == bean::kRtcCmdOfferSdp || cmd == bean::kRtcCmdOfferCandidate;
  // The two flags are equal when the roles clash: an offer for a session opened here, or an answer
  // for one accepted here.
  if (session->MachineId() != sender || session->IsOffer() == from_offering_side) {
    ResponseSignalRequest(sender, m, Fail(msg::kNotThePeerOfTheSession));
    return {};
  }
  if (sdp) {
    auto share = fields::ParseJson<bean::SDPShare>(m.Content);
    auto added = session->AddSDP(share.Sdp);
    // Acknowledged before the answer is created, so that the sender's waiting request does not
    // last as long as that work.
    ResponseSignalRequest(sender, m, added);
    if (added && cmd == bean::kRtcCmdOfferSdp) (void)session->CreateAnswerSDP();
    return {};
  }
  auto share = fields::ParseJson<bean::CandidateShare>(m.Content);
  ResponseSignalRequest(sender, m, session->AddCandidate(share.Candidate));
  return {};
}

// The request is taken by value and turned into the reply. Its Id stays as it was, because the
// waiting side finds its call by that id.
void WebRtcManager::ResponseSignalRequest(const std::string& machine_id, bean::SignalMessage request,
                                          const Expected<void>& result) {
  bean::CommonRes res = result ? bean::CommonRes{"", bean::kCommonStatusSuccess}
                               : bean::CommonRes{result.error().text, bean::kCommonStatusFailure};
  request.Type = bean::kSignalTypeResponse;
  request.Cmd = bean::kSignalCmdForward;
  request.MachineId = machine_id;
  request.Content = fields::DumpJson(fields::ToJson(res));
  std::string text = fields::DumpJson(fields::ToJson(request));
  LOGD("ResponseSignalRequest:", request.Id, res.Status, res.ErrMsg);
  // A reply that cannot be sent is dropped, and the requester runs into its timeout.
  if (signal_) (void)signal_->Response(text);
}

// The returned pointer keeps the session alive even if another thread removes it from the table
// right after.
std::shared_ptr<WebRtc> WebRtcManager::Find(const std::string& session_id) const {
  std::lock_guard lk(rtc_mux_);
  auto it = connections_.find(session_id);
  return it == connections_.end() ? nullptr : it->second;
}

std::shared_ptr<WebRtc> WebRtcManager::FindOffered(const std::string& target) const {
  std::lock_guard lk(rtc_mux_);
  // The table is keyed by session id, whose nonce a caller cannot know, so the target is found by
  // a scan.
  for (const auto& [id, s] : connections_)
    if (s->IsOffer() && s->MachineId() == target) return s;
  return nullptr;
}

void WebRtcManager::Remove(const std::shared_ptr<WebRtc>& session) {
  std::lock_guard lk(rtc_mux_);
  auto it = connections_.find(session->SessionId());
  // Erases only while the id still maps to this very object; a session stored since under the same
  // id stays.
  if (it != connections_.end() && it->second == session) connections_.erase(it);
}

void WebRtcManager::CloseSessions() {
  std::map<std::string, std::shared_ptr<WebRtc>> sessions;
  {
    std::lock_guard lk(rtc_mux_);
    // One swap empties the table, and the sessions are closed without the lock.
    sessions.swap(connections_);
  }
  for (auto& [id, s] : sessions) s->Close();
}

void WebRtcManager::StopSignal() {
  // The handler itself stays, so AppConnection can dial again once the reader has seen the
  // connection end.
  if (signal_) (void)signal_->Close();
}

std::size_t WebRtcManager::SessionCount() const {
  std::lock_guard lk(rtc_mux_);
  return connections_.size();
}

}  // namespace quorvel::p2p::rtc
