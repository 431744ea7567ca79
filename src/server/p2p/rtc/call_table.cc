/*
 * Matches replies from the data channel to the calls that wait for them. Request registers a call
 * under a new id and sends it, HandleRes queues each arriving part on the call with that id, and
 * Call::Next takes the parts out in order. FailAll ends all pending calls with one error. The
 * table's mutex and a call's own mutex are never held together here.
 */
#include "server/p2p/rtc/call_table.h"

#include "server/p2p/rtc/messages.h"
#include "server/p2p/rtc/rtc_codec.h"
#include "util/log/log.h"

namespace quorvel::p2p::rtc {

// Shared by the Call and the pending table, so a part that is just being delivered still has a
// valid state when the Call is destroyed.
struct Call::State {
  std::mutex mu;  // guards the members below
  std::condition_variable cv;
  std::deque<bean::RtcMessage> parts;
  std::optional<std::string> error;
  bool ended = false;  // no part will be added any more
  std::chrono::milliseconds later_wait;
  std::size_t max_parts;
};

Call::Call(CallTable& table, std::uint64_t id, std::shared_ptr<State> state, std::chrono::milliseconds first_wait)
    : table_(table), id_(id), state_(std::move(state)), wait_(first_wait) {}

Call::~Call() { table_.Remove(id_); }

// Waits first_wait for the first part and later_wait for each one after it. Queued parts are
// handed out before any error, then the error comes once, and after that the result is empty.
std::optional<AppResponse> Call::Next() {
  if (finished_) return std::nullopt;
  std::unique_lock lk(state_->mu);
  bool ready = state_->cv.wait_for(lk, wait_, [&] { return !state_->parts.empty() || state_->ended; });
  wait_ = state_->later_wait;
  if (!state_->parts.empty()) {
    AppResponse r{std::nullopt, std::move(state_->parts.front())};
    state_->parts.pop_front();
    return r;
  }
  finished_ = true;
  state_->ended = true;  // parts that come after a time-out are dropped
  if (!ready) return AppResponse{std::string(msg::kRequestTimeout), std::nullopt};
  if (state_->error) return AppResponse{state_->error, std::nullopt};
  return std::nullopt;
}

std::unique_ptr<Call> CallTable::Request(const SendFn& send, int cmd, const std::string& token,
                                         const std::string& payload, std::chrono::milliseconds first_wait) {
  auto state = std::make_shared<Call::State>();
  state->later_wait = options_.later_wait;
  state->max_parts = options_.max_queued_parts;
  // Held across the send, so a reply that arrives at once waits in HandleRes until the call is
  // fully set up. This is also why the error below can be written without the state's own lock.
  std::lock_guard lk(call_mutex_);
  const std::uint64_t id = ++call_id_;
  bean::RtcMessage req{token, id, cmd, payload, 0, 0, bean::kRtcTypeRequest};
  std::string bytes = EncodeRtcMessage(req);
  LOGD("Send req :", id, cmd, "Send req byte :", bytes.size());
  pending_[id] = state;
  auto sent = send(bytes);
  LOGD("c.dataChannel.Send err :", sent ? std::string() : sent.error().text);
  if (!sent) {
    pending_.erase(id);
    state->error = sent.error().text;
    state->ended = true;
  }
  return std::unique_ptr<Call>(new Call(*this, id, state, first_wait));
}

Expected<void> CallTable::HandleRes(std::string_view bytes) {
  auto message = DecodeRtcMessage(bytes);
  if (!message) return tl::unexpected(message.error());
  std::shared_ptr<Call::State> state;
  {
    std::lock_guard lk(call_mutex_);
    auto it = pending_.find(message->ID);
    // A reply to a call that is already gone is no error; it is ignored.
    if (it == pending_.end()) return {};
    state = it->second;
  }
  const bool last = message->Type == bean::kRtcTypeEnd || message->Type == bean::kRtcTypeError;
  {
    std::lock_guard lk(state->mu);
    if (state->ended) return {};  // a part after the end
    // Limits the unread parts. With a limit of 4, a fifth unread part is dropped, even if it is
    // the end message; the reader still gets the four and then the error.
    if (state->parts.size() >= state->max_parts) {
      state->error = msg::kReplyTooLarge;
      state->ended = true;
    } else {
      state->parts.push_back(std::move(*message));
      if (last) {
        LOGD("close res");
        state->ended = true;
      }
    }
  }
  state->cv.notify_all();
  return {};
}

void CallTable::FailAll(const std::string& error) {
  std::map<std::uint64_t, std::shared_ptr<Call::State>> calls;
  {
    std::lock_guard lk(call_mutex_);
    // Emptying the table first lets the waiting calls be woken without holding its mutex. The
    // later Remove by each Call then finds nothing, which is harmless.
    calls.swap(pending_);
  }
  for (auto& [id, state] : calls) {
    {
      std::lock_guard lk(state->mu);
      if (state->ended) continue;
      state->error = error;
      state->ended = true;
    }
    state->cv.notify_all();
  }
}

void CallTable::Remove(std::uint64_t id) {
  std::lock_guard lk(call_mutex_);
  pending_.erase(id);
}

}  // namespace quorvel::p2p::rtc
