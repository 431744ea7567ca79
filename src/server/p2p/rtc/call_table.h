#pragma once
// The calls a session's offering side has sent and whose replies it awaits. Replies are matched
// by id; the parts of one call are read in order through its Call, and a part that belongs to no
// waiting call (late, after its time-out or end) is dropped without holding up the channel.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bean/rtc_message.h"
#include "util/base/error.h"

namespace quorvel::p2p::rtc {

// One reply step for a local caller: an error, or a message.
struct AppResponse {
  std::optional<std::string> err;
  std::optional<bean::RtcMessage> res;
};

struct CallOptions {
  std::chrono::milliseconds later_wait{20000};  // between parts after the first
  std::size_t max_queued_parts = 4096;          // 256 MiB of parts not yet read
};

class CallTable;

// A call in progress. Next gives its reply parts in order; after an end message, an error or a
// time-out it gives none. Destroying it abandons the call.
class Call {
 public:
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  std::optional<AppResponse> Next();
  std::uint64_t Id() const { return id_; }

  struct State;

 private:
  friend class CallTable;
  Call(CallTable& table, std::uint64_t id, std::shared_ptr<State> state, std::chrono::milliseconds first_wait);

  CallTable& table_;
  const std::uint64_t id_;
  std::shared_ptr<State> state_;
  std::chrono::milliseconds wait_;
  bool finished_ = false;
};

class CallTable {
 public:
  using SendFn = std::function<Expected<void>(const std::string& bytes)>;
  explicit CallTable(CallOptions options = {}) : options_(options) {}

  // Encodes and sends a request under a new id (1, 2, ... per table). A failed send gives a call
  // whose one reply is that error.
  std::unique_ptr<Call> Request(const SendFn& send, int cmd, const std::string& token, const std::string& payload,
                                std::chrono::milliseconds first_wait);
  // One message from the other side. Messages that do not decode or match no call are dropped.
  Expected<void> HandleRes(std::string_view bytes);
  // The channel is gone: every waiting call ends with this error.
  void FailAll(const std::string& error);

 private:
  friend class Call;
  void Remove(std::uint64_t id);

  const CallOptions options_;
  std::mutex call_mutex_;  // guards call_id_ and pending_; held for one send or look-up
  std::uint64_t call_id_ = 0;
  std::map<std::uint64_t, std::shared_ptr<Call::State>> pending_;
};

}  // namespace quorvel::p2p::rtc
