#pragma once
// Requests and responses over the signalling connection: this machine's own requests
// ("Register", "Forward") wait for the response with the same id; requests that other machines
// forwarded here are served on a bounded pool of their own, so that a reply this machine waits
// for is always read, however many forwarded requests are waiting.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bean/signal_message.h"
#include "server/p2p/abstract/abstract.h"
#include "server/p2p/signal/signal_connect.h"
#include "util/base/error.h"
#include "util/common/task_pool.h"

namespace quorvel::p2p::signal {

struct SignalOptions {
  std::chrono::milliseconds request_timeout{10000};
  std::size_t workers = 8;
  std::size_t queue_capacity = 256;
};

class SignalHandler final : public abstract::MessageHandler {
 public:
  // Ids handed out start after this one; responses with ids of 1000 or less match nothing.
  static constexpr std::uint64_t kFirstId = 2000;
  static constexpr std::uint64_t kLowestMatchedId = 1000;

  SignalHandler(const std::string& url, abstract::SignalRtcHandler& req_handler, SignalOptions options = {});
  ~SignalHandler() override;

  // The reply content of a request, or the send error, or "request timeout".
  Expected<std::string> Request(const std::string& cmd, const std::string& machine_id, const std::string& content);
  Expected<void> Response(const std::string& text) { return connect_->SendMessage(text); }
  Expected<void> HandleMessage(std::string_view text) override;

  Expected<void> InitWsConnect() { return connect_->StartConnect(); }
  bool IsConnected() const { return connect_->State() == kConnected; }
  SignalConnect& Connect() { return *connect_; }
  Expected<void> Close() { return connect_->StopConnect(); }

 private:
  struct Call {
    std::optional<bean::SignalMessage> res;
    bool done = false;
  };

  std::uint64_t NewIdLocked() { return ++id_; }

  abstract::SignalRtcHandler& req_handler_;
  const SignalOptions options_;
  std::unique_ptr<SignalConnect> connect_;
  std::mutex mutex_;  // guards id_ and pending_; held across the send of a request
  std::condition_variable done_;
  std::uint64_t id_ = kFirstId;
  std::map<std::uint64_t, std::shared_ptr<Call>> pending_;
  bool closing_ = false;
  std::unique_ptr<common::TaskPool> pool_;
};

// A handler whose connection is dialled; the dial error otherwise.
Expected<std::unique_ptr<SignalHandler>> GetSignalHandler(const std::string& url,
                                                          abstract::SignalRtcHandler& req_handler,
                                                          SignalOptions options = {});

}  // namespace quorvel::p2p::signal
