/*
 * Sets up a webrtcbin session, trades descriptions and candidates with the other machine through
 * the handler, and moves messages over one data channel. The offering side goes Create, SetPeer,
 * CreateOfferSDP, then AddSDP with the answer; the answering side goes Create, SetPeer, AddSDP
 * with the offer, then CreateAnswerSDP. Local candidates are queued by a callback and sent by the
 * sender_ thread once a remote description is set. Incoming bytes go to the call table on the
 * offering side and to on_request_ on the other. Callbacks hold the session weakly, and Close ends
 * the waiting calls before it stops the pipeline.
 */
#include "server/p2p/rtc/web_rtc.h"

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include "bean/signal_message.h"
#include "server/p2p/rtc/gst_runtime.h"
#include "server/p2p/rtc/messages.h"
#include "server/p2p/rtc/rtc_codec.h"
#include "util/common/spawn.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace quorvel::p2p::rtc {
namespace {

// Replies wait while the channel holds more than this many bytes not yet sent, so that a
// download never piles the whole file up in memory.
constexpr guint64 kMaxBufferedBytes = 4u << 20;

// What a callback knows of its session: freed by GLib when the handler is gone.
struct CallbackCtx {
  // Weak, because the session owns webrtcbin, which owns the handlers: a shared pointer here would
  // close a cycle and the destructor would never run.
  std::weak_ptr<WebRtc> owner;
};

void FreeCtx(gpointer data, GClosure*) { delete static_cast<CallbackCtx*>(data); }

// Gives null once the last owner is gone, even while the destructor still runs, so the callbacks
// test the result before use.
std::shared_ptr<WebRtc> OwnerOf(gpointer data) { return static_cast<CallbackCtx*>(data)->owner.lock(); }

// Each connection gets a context of its own. G_CALLBACK erases the type of fn, so its parameters
// must match the signal's, with the context last.
template <typename Fn>
void Connect(gpointer object, const char* signal, Fn fn, const std::weak_ptr<WebRtc>& owner) {
  g_signal_connect_data(object, signal, G_CALLBACK(fn), new CallbackCtx{owner}, FreeCtx, GConnectFlags(0));
}

std::string ErrorText(const GstStructure* reply, const char* what) {
  if (!reply) return {};
  if (!gst_structure_has_field(reply, "error")) return {};
  GError* error = nullptr;
  gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
  std::string text = std::string(what) + ": " + (error ? error->message : "failed");
  if (error) g_error_free(error);
  return text;
}

// Runs an action signal of webrtcbin with a promise and waits for its reply (from our thread).
template <typename... Args>
Expected<GstStructure*> Await(GstElement* webrtc, const char* signal, Args... args) {
  // The work is done on webrtcbin's own thread, so waiting for the promise in one of its callbacks
  // could mean waiting for itself.
  GstPromise* promise = gst_promise_new();
  g_signal_emit_by_name(webrtc, signal, args..., promise);
  GstPromiseResult result = gst_promise_wait(promise);
  const GstStructure* reply = result == GST_PROMISE_RESULT_REPLIED ? gst_promise_get_reply(promise) : nullptr;
  std::string error = result == GST_PROMISE_RESULT_REPLIED ? ErrorText(reply, signal) : std::string(signal) + ": no reply";
  // The reply belongs to the promise and dies with it, hence the copy, which the caller frees. It
  // is null, yet a success, when the promise was answered without a structure.
  GstStructure* copy = reply && error.empty() ? gst_structure_copy(reply) : nullptr;
  gst_promise_unref(promise);
  if (!error.empty()) return Fail(error);
  return copy;
}

Expected<void> SetDescription(GstElement* webrtc, const char* signal, GstWebRTCSessionDescription* desc) {
  auto reply = Await(webrtc, signal, desc);
  if (!reply) return tl::unexpected(reply.error());
  if (*reply) gst_structure_free(*reply);
  return {};
}

std::string StunUri(const std::vector<std::string>& servers) {
  // "stun:host:port" in the setting; webrtcbin takes one server as "stun://host:port".
  for (const auto& s : servers)
    if (s.rfind("stun:", 0) == 0 && s.size() > 5) return "stun://" + s.substr(s.rfind("stun://", 0) == 0 ? 7 : 5);
  return {};
}

}  // namespace

// The pipeline owns webrtcbin, webrtc is a second reference held by the session, and channel is
// one counted reference that Close takes out and releases.
struct WebRtc::Gst {
  GstElement* pipeline = nullptr;
  GstElement* webrtc = nullptr;
  std::mutex channel_mu;  // guards channel and closed
  GstWebRTCDataChannel* channel = nullptr;
  bool closed = false;

  // The caller gets a reference of its own to unref, so the channel stays valid if Close runs
  // meanwhile.
  GstWebRTCDataChannel* RefChannel() {
    std::lock_guard lk(channel_mu);
    return channel ? GST_WEBRTC_DATA_CHANNEL(g_object_ref(channel)) : nullptr;
  }

  static void OnIceCandidate(GstElement*, guint, gchar* candidate, gpointer data) {
    if (auto self = OwnerOf(data); self && candidate) self->OnLocalCandidate(candidate);
  }
  static void OnMessageData(GstWebRTCDataChannel*, GBytes* bytes, gpointer data) {
    auto self = OwnerOf(data);
    if (!self || !bytes) return;
    gsize size = 0;
    const auto* p = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    self->OnMessage(std::string(p ? p : "", size));
  }
  static void OnOpen(GstWebRTCDataChannel*, gpointer data) {
    if (auto self = OwnerOf(data)) LOGD(self->is_offer_ ? "w.dataChannel.OnOpen" : "SendText ping", self->MachineId());
  }
  static void OnClose(GstWebRTCDataChannel*, gpointer data) {
    if (auto self = OwnerOf(data)) self->OnChannelClosed();
  }
  static void OnError(GstWebRTCDataChannel*, GError*, gpointer data) {
    if (auto self = OwnerOf(data)) self->OnChannelClosed();
  }
  static void OnDataChannel(GstElement*, GstWebRTCDataChannel* channel, gpointer data) {
    auto self = OwnerOf(data);
    if (!self || !channel) return;
    Watch(channel, self);
    std::lock_guard lk(self->gst_->channel_mu);
    // Close has already taken the channel out, so one stored now would not be released. The signal
    // only lends the channel, hence the ref below.
    if (self->gst_->closed) return;
    if (self->gst_->channel) g_object_unref(self->gst_->channel);
    self->gst_->channel = GST_WEBRTC_DATA_CHANNEL(g_object_ref(channel));
  }
  static void Watch(GstWebRTCDataChannel* channel, const std::shared_ptr<WebRtc>& self) {
    std::weak_ptr<WebRtc> owner = self;
    Connect(channel, "on-open", OnOpen, owner);
    Connect(channel, "on-close", OnClose, owner);
    Connect(channel, "on-error", OnError, owner);
    Connect(channel, "on-message-data", OnMessageData, owner);
  }
};

WebRtc::WebRtc(bool is_offer, abstract::SignalRtcHandler& handler, RequestFn on_request, CallOptions call_options)
    : is_offer_(is_offer), handler_(handler), on_request_(std::move(on_request)), calls_(call_options),
      gst_(std::make_unique<Gst>()) {
  sender_ = Spawn("rtc-candidates", [this](std::stop_token stop) { SendCandidates(stop); });
}

// Assigning an empty jthread asks the sender to stop and joins it before anything it uses goes
// away. The element goes last, on the reference taken in Create.
WebRtc::~WebRtc() {
  sender_ = std::jthread();
  Close();
  if (gst_->webrtc) gst_object_unref(gst_->webrtc);
}

Expected<std::shared_ptr<WebRtc>> WebRtc::Create(const IceConfig& config, bool is_offer,
                                                 abstract::SignalRtcHandler& handler, RequestFn on_request,
                                                 CallOptions call_options) {
  if (auto ok = EnsureGstreamer(); !ok) return tl::unexpected(ok.error());
  std::shared_ptr<WebRtc> self(new WebRtc(is_offer, handler, std::move(on_request), call_options));
  Gst& g = *self->gst_;
  g.pipeline = gst_pipeline_new(nullptr);
  g.webrtc = gst_element_factory_make("webrtcbin", nullptr);
  if (!g.pipeline || !g.webrtc) {
    if (g.webrtc) gst_object_unref(g.webrtc);
    if (g.pipeline) gst_object_unref(g.pipeline);
    g.webrtc = nullptr;
    g.pipeline = nullptr;
    return Fail("webrtcbin is not available");
  }
  // Our own reference keeps the element valid after Close, for callers still holding the session.
  gst_object_ref(g.webrtc);
  // The bin takes over the floating reference of the new element, so the one added above remains
  // the session's.
  gst_bin_add(GST_BIN(g.pipeline), g.webrtc);
  // Nothing reads the bus: keep it from collecting messages.
  GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(g.pipeline));
  gst_bus_set_flushing(bus, TRUE);
  gst_object_unref(bus);
  g_object_set(g.webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
  if (std::string stun = StunUri(config.stun_servers); !stun.empty())
    g_object_set(g.webrtc, "stun-server", stun.c_str(), nullptr);
  GstWebRTCICE* ice = nullptr;
  g_object_get(g.webrtc, "ice-agent", &ice, nullptr);
  if (ice) {
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "min-rtp-port"))
      g_object_set(ice, "min-rtp-port", config.min_port, "max-rtp-port", config.max_port, nullptr);
    for (const auto& address : config.local_addresses) {
      gboolean added = FALSE;
      g_signal_emit_by_name(ice, "add-local-ip-address", address.c_str(), &added);
      if (!added) LOGE("ICE local address not usable:", address);
    }
    gst_object_unref(ice);
  }
  std::weak_ptr<WebRtc> owner = self;
  Connect(g.webrtc, "on-ice-candidate", Gst::OnIceCandidate, owner);
  if (!is_offer) Connect(g.webrtc, "on-data-channel", Gst::OnDataChannel, owner);
  if (gst_element_set_state(g.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    self->Close();
    return Fail("peer connection does not start");
  }
  if (is_offer) {
    GstWebRTCDataChannel* channel = nullptr;
    // Made before any offer, because the offer describes what webrtcbin already holds and would
    // otherwise lack the data section. webrtcbin also has to be out of the NULL state first.
    g_signal_emit_by_name(g.webrtc, "create-data-channel", "data", nullptr, &channel);
    if (!channel) {
      self->Close();
      return Fail("data channel not created");
    }
    Gst::Watch(channel, self);
    std::lock_guard lk(g.channel_mu);
    g.channel = channel;  // the reference the signal gave
  }
  return self;
}

// Call it before descriptions are exchanged: ShareSdp and SendCandidates read both ids at the time
// of sending and address the message with them.
void WebRtc::SetPeer(std::string session_id, std::string machine_id) {
  std::lock_guard lk(peer_mu_);
  session_id_ = std::move(session_id);
  machine_id_ = std::move(machine_id);
}

std::string WebRtc::SessionId() const {
  std::lock_guard lk(peer_mu_);
  return session_id_;
}

std::string WebRtc::MachineId() const {
  std::lock_guard lk(peer_mu_);
  return machine_id_;
}

// The description is JSON text inside JSON: {"type":"offer","sdp":"..."} is dumped to a string,
// which becomes a field of the share, itself dumped for the handler. The inner text has the form
// AddSDP parses.
Expected<void> WebRtc::ShareSdp(const std::string& type, const std::string& sdp_text) {
  nlohmann::ordered_json desc = {{"type", type}, {"sdp", sdp_text}};
  bean::SDPShare share{is_offer_ ? bean::kRtcCmdOfferSdp : bean::kRtcCmdAnswerSdp, SessionId(), MachineId(),
                       fields::DumpJson(desc)};
  auto sent = handler_.ProcessRtcRequest(MachineId(), fields::DumpJson(fields::ToJson(share)));
  if (!sent) LOGE("ConnectTo Err:", sent.error().text);
  return sent;
}

namespace {

// Creates an offer or answer; sets it as local description before or after sharing it.
Expected<std::pair<GstWebRTCSessionDescription*, std::string>> CreateDescription(GstElement* webrtc, bool offer) {
  auto reply = Await(webrtc, offer ? "create-offer" : "create-answer", static_cast<GstStructure*>(nullptr));
  if (!reply) return tl::unexpected(reply.error());
  GstWebRTCSessionDescription* desc = nullptr;
  if (*reply) {
    // gst_structure_get copies the description out, so it survives freeing the reply, and the
    // caller must free it.
    gst_structure_get(*reply, offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
    gst_structure_free(*reply);
  }
  if (!desc) return Fail(offer ? "no offer made" : "no answer made");
  gchar* text = gst_sdp_message_as_text(desc->sdp);
  std::string sdp = text ? text : "";
  g_free(text);
  return std::make_pair(desc, sdp);
}

}  // namespace

// Does nothing, successfully, on the answering side. Setting the local description starts
// gathering before the offer is shared, but OnLocalCandidate holds the candidates until AddSDP has
// taken the answer, so none overtakes the offer.
Expected<void> WebRtc::CreateOfferSDP() {
  if (!is_offer_) return {};
  auto made = CreateDescription(gst_->webrtc, true);
  if (!made) return tl::unexpected(made.error());
  auto set = SetDescription(gst_->webrtc, "set-local-description", made->first);
  gst_webrtc_session_description_free(made->first);
  if (!set) return set;
  return ShareSdp("offer", made->second);
}

// Needs the offer from AddSDP first. That call has already opened the candidate queue, and setting
// the local description starts gathering, so the answer is shared before it is set, the reverse of
// CreateOfferSDP.
Expected<void> WebRtc::CreateAnswerSDP() {
  if (is_offer_) return {};
  auto made = CreateDescription(gst_->webrtc, false);
  if (!made) return tl::unexpected(made.error());
  // The offering side holds the answer before any of this side's candidates can reach it.
  auto shared = ShareSdp("answer", made->second);
  if (!shared) {
    gst_webrtc_session_description_free(made->first);
    return shared;
  }
  auto set = SetDescription(gst_->webrtc, "set-local-description", made->first);
  gst_webrtc_session_description_free(made->first);
  return set;
}

Expected<void> WebRtc::AddSDP(const std::string& sdp_json) {
  auto j = nlohmann::json::parse(sdp_json, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("type") || !j.contains("sdp") || !j["type"].is_string() ||
      !j["sdp"].is_string())
    return Fail("session description does not decode");
  const std::string type = j["type"].get<std::string>();
  GstWebRTCSDPType sdp_type;
  if (type == "offer") sdp_type = GST_WEBRTC_SDP_TYPE_OFFER;
  else if (type == "answer") sdp_type = GST_WEBRTC_SDP_TYPE_ANSWER;
  else return Fail("session description of unknown type");
  GstSDPMessage* sdp = nullptr;
  if (gst_sdp_message_new_from_text(j["sdp"].get<std::string>().c_str(), &sdp) != GST_SDP_OK || !sdp)
    return Fail("session description does not parse");
  // The description takes over sdp, so freeing desc frees both.
  GstWebRTCSessionDescription* desc = gst_webrtc_session_description_new(sdp_type, sdp);
  auto set = SetDescription(gst_->webrtc, "set-remote-description", desc);
  gst_webrtc_session_description_free(desc);
  if (!set) return set;
  SharePendingCandidate();
  return {};
}

// Success means only that the line was handed on, as the signal reports nothing back. "candidate:1
// ..." passes the prefix test, "a=candidate:1 ..." does not.
Expected<void> WebRtc::AddCandidate(const std::string& line) {
  if (line.rfind("candidate:", 0) != 0) return Fail("not an ICE candidate");
  // One bundled data section: its line index is 0.
  g_signal_emit_by_name(gst_->webrtc, "add-ice-candidate", 0u, line.c_str());
  return {};
}

void WebRtc::OnLocalCandidate(std::string line) {
  std::lock_guard lk(candidates_mu_);
  if (has_remote_description_) {
    to_send_.push_back(std::move(line));
    candidates_cv_.notify_all();
  } else {
    pending_candidates_.push_back(std::move(line));
  }
}

// The flag and the move share one lock, so a candidate arriving meanwhile goes behind the held
// ones. A second call finds the pending list empty.
void WebRtc::SharePendingCandidate() {
  std::lock_guard lk(candidates_mu_);
  has_remote_description_ = true;
  for (auto& c : pending_candidates_) to_send_.push_back(std::move(c));
  pending_candidates_.clear();
  candidates_cv_.notify_all();
}

void WebRtc::SendCandidates(std::stop_token stop) {
  for (;;) {
    std::string line;
    {
      std::unique_lock lk(candidates_mu_);
      // After a stop request the wait still returns true while lines are queued, so the thread
      // sends the rest before it ends, and a join waits for that.
      if (!candidates_cv_.wait(lk, stop, [&] { return !to_send_.empty(); })) return;
      line = std::move(to_send_.front());
      to_send_.pop_front();
    }
    // The lock is released by now: holding it during the request would block OnLocalCandidate on
    // webrtcbin's thread.
    bean::CandidateShare share{is_offer_ ? bean::kRtcCmdOfferCandidate : bean::kRtcCmdAnswerCandidate, SessionId(),
                               MachineId(), line};
    // The other machine's answer is not looked at: a candidate lost is one path less.
    (void)handler_.ProcessRtcRequest(MachineId(), fields::DumpJson(fields::ToJson(share)));
  }
}

void WebRtc::OnMessage(std::string bytes) {
  if (is_offer_) {
    LOGD("OnOfferMessage");
    (void)calls_.HandleRes(bytes);
    return;
  }
  LOGD("OnAnswerMessage ");
  auto request = DecodeRtcMessage(bytes);
  LOGD("HandleReq:", request ? std::string() : request.error().text, bytes.size(), request ? request->ID : 0,
       request ? request->Cmd : 0);
  if (!request || !on_request_) return;
  // Called on webrtcbin's thread, so the handler must pass the work on and return. The shared
  // pointer lets it keep the session alive until the reply is written.
  on_request_(std::move(*request), MachineId(), shared_from_this());
}

void WebRtc::OnChannelClosed() { calls_.FailAll(msg::kConnectionLost); }

// There is no sleep after the last look, so the default 11 checks, one second apart, sleep for 10
// seconds at most.
bool WebRtc::IsConnected(int checks, std::chrono::milliseconds interval) {
  for (int i = 1; i <= checks; ++i) {
    {
      std::lock_guard lk(gst_->channel_mu);
      if (gst_->closed || !gst_->webrtc) return false;
    }
    // The answering side has no channel until the peer's arrives.
    GstWebRTCDataChannel* channel = gst_->RefChannel();
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(gst_->webrtc, "connection-state", &state, nullptr);
    // A missing channel counts as still connecting, so the loop goes on instead of giving up.
    GstWebRTCDataChannelState ready = GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING;
    if (channel) {
      g_object_get(channel, "ready-state", &ready, nullptr);
      g_object_unref(channel);
    }
    LOGD("conect state :", static_cast<int>(state));
    if (state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED && ready == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN) return true;
    if (state == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED || state == GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED ||
        ready == GST_WEBRTC_DATA_CHANNEL_STATE_CLOSING || ready == GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED)
      return false;
    if (i < checks) std::this_thread::sleep_for(interval);
  }
  return false;
}

// The Call refers to calls_, so the session must outlive it.
std::unique_ptr<Call> WebRtc::Request(int cmd, const std::string& token, const std::string& payload,
                                      std::chrono::milliseconds first_wait) {
  return calls_.Request([this](const std::string& bytes) { return WriteResponse(bytes); }, cmd, token, payload,
                        first_wait);
}

// Blocks its thread while the backlog is over 4 MiB: at 4194304 bytes it sends, at 4194305 it
// sleeps 1 ms and looks again. The message's own size is not counted, so the backlog can pass the
// limit.
Expected<void> WebRtc::WriteResponse(std::string bytes) {
  GstWebRTCDataChannel* channel = gst_->RefChannel();
  if (!channel) return Fail("data channel is not open");
  Expected<void> result;
  for (;;) {
    guint64 buffered = 0;
    GstWebRTCDataChannelState ready = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
    g_object_get(channel, "buffered-amount", &buffered, "ready-state", &ready, nullptr);
    if (ready != GST_WEBRTC_DATA_CHANNEL_STATE_OPEN) {
      result = Fail("data channel is not open");
      break;
    }
    if (buffered <= kMaxBufferedBytes) {
      GBytes* data = g_bytes_new(bytes.data(), bytes.size());
      GError* error = nullptr;
      if (!gst_webrtc_data_channel_send_data_full(channel, data, &error)) {
        result = Fail(error ? error->message : "data channel send failed");
        if (error) g_error_free(error);
      }
      g_bytes_unref(data);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  g_object_unref(channel);
  return result;
}

void WebRtc::Close() {
  // No candidate goes out for a closed session (and none after its manager is gone).
  if (sender_.joinable() && sender_.get_id() != std::this_thread::get_id()) {
    // Joining from the sender itself would never return, hence the test of the thread id.
    sender_.request_stop();
    sender_.join();
  }
  GstWebRTCDataChannel* channel = nullptr;
  {
    std::lock_guard lk(gst_->channel_mu);
    if (gst_->closed) return;
    gst_->closed = true;
    channel = gst_->channel;
    gst_->channel = nullptr;
  }
  calls_.FailAll(msg::kConnectionLost);
  if (gst_->pipeline) {
    // channel_mu is free by now: going to NULL waits for webrtcbin's thread, whose callbacks may
    // want that lock.
    gst_element_set_state(gst_->pipeline, GST_STATE_NULL);
    gst_object_unref(gst_->pipeline);  // also drops webrtcbin
    gst_->pipeline = nullptr;
  }
  if (channel) g_object_unref(channel);
}

}  // namespace quorvel::p2p::rtc
