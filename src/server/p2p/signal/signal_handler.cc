/*
 * Pairs replies from the signalling connection with the callers waiting for them, and passes
 * requests from other machines to a worker pool. Request stores a pending entry under a new id,
 * sends and waits on done_; HandleMessage, called by the connection's reader, fills the entry and
 * wakes the waiters. mutex_ guards the entries and closing_.
 */
#include "server/p2p/signal/signal_handler.h"

#include "server/p2p/signal/messages.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace quorvel::p2p::signal {

SignalHandler::SignalHandler(const std::string& url, abstract::SignalRtcHandler& req_handler, SignalOptions options)
    : req_handler_(req_handler),
      options_(options),
      connect_(std::make_unique<SignalConnect>(url, *this)),
      pool_(std::make_unique<common::TaskPool>("signal-request", options.workers, options.queue_capacity)) {}

SignalHandler::~SignalHandler() {
  // The reader feeds the pool and the pool's tasks write to the connection: stop the reader,
  // release the waiting callers, then the pool, and the connection last.
  connect_->EndReader();
  {
    std::lock_guard lk(mutex_);
    // Set under the mutex, so that a caller cannot test it, miss the notification and then wait
    // out its full timeout.
    closing_ = true;
  }
  done_.notify_all();
  pool_.reset();
}

Expected<std::string> SignalHandler::Request(const std::string& cmd, const std::string& machine_id,
                                             const std::string& content) {
  std::uint64_t id = 0;
  auto call = std::make_shared<Call>();
  std::unique_lock lk(mutex_);
  // The first id is 2001, above kLowestMatchedId, so its reply passes the id test in
  // HandleMessage.
  id = NewIdLocked();
  bean::SignalMessage req{id, content, bean::kSignalTypeRequest, cmd, machine_id};
  std::string text = fields::DumpJson(fields::ToJson(req));
  // Stored before the send, so that even an immediate reply finds its entry.
  pending_[id] = call;
  LOGD("Request:", id, cmd, machine_id);  // the content may hold addresses of this machine
  if (auto sent = connect_->SendMessage(text); !sent) {
    pending_.erase(id);
    return tl::unexpected(sent.error());
  }
  bool arrived = done_.wait_for(lk, options_.request_timeout, [&] { return call->done || closing_; });
  // Erased whatever the outcome; a reply that comes later finds no entry and is ignored.
  pending_.erase(id);
  // closing_ also ends the wait, with res still empty, so a shutdown is reported as a timeout too.
  if (!arrived || !call->res) {
    LOGD("call.Err:", msg::kRequestTimeout);
    return Fail(msg::kRequestTimeout);
  }
  LOGD("call.Res.Content:", call->res->Content);
  return call->res->Content;
}

Expected<void> SignalHandler::HandleMessage(std::string_view text) {
  // Parsed without exceptions, because one thrown from here would end the connection's reader over
  // a single bad frame.
  auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return Fail("signal message is not JSON");
  bean::SignalMessage message;
  fields::FromJson(j, message);
  if (message.Type == bean::kSignalTypeResponse && message.Id > kLowestMatchedId) {
    std::lock_guard lk(mutex_);
    auto it = pending_.find(message.Id);
    // A second reply with the same id is ignored while the first still waits to be picked up.
    if (it != pending_.end() && !it->second->done) {
      it->second->res = std::move(message);
      it->second->done = true;
      // All callers share done_, so notify_one could wake one whose own call is not finished.
      done_.notify_all();
    }
    return {};
  }
  if (message.Type == bean::kSignalTypeRequest) {
    // Copied because text views the reader's buffer, which is gone by the time a worker may run
    // the task.
    std::string frame(text);
    // A full queue drops the request without blocking the reader, which must stay free to deliver
    // replies; 256 may wait by default.
    if (!pool_->TrySubmit([this, frame = std::move(frame)] { (void)req_handler_.ProcessSignalRequest(frame); }))
      LOGE("signal request dropped: too many waiting");
  }
  return {};
}

Expected<std::unique_ptr<SignalHandler>> GetSignalHandler(const std::string& url,
                                                          abstract::SignalRtcHandler& req_handler,
                                                          SignalOptions options) {
  auto handler = std::make_unique<SignalHandler>(url, req_handler, options);
  // On a failed dial the handler is destroyed on return, so callers never receive one that was not
  // dialled.
  if (auto dialled = handler->InitWsConnect(); !dialled) return tl::unexpected(dialled.error());
  return handler;
}

}  // namespace quorvel::p2p::signal
