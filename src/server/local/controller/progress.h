#pragma once
// What every WebSocket progress stream of the local API shares: the frames (a full `Result` each,
// as one text message), the item states of the routes that report per item, and the percent
// after each item of a batch. The routes send their frames through a ProgressStream
// (progress_stream.h).
#include <string>

#include <nlohmann/json.hpp>

#include "server/local/controller/envelope.h"

namespace quorvel::server::local::controller {

inline constexpr const char* kStatusProgress = "progress";
inline constexpr const char* kStatusComplete = "complete";

// The state of one item of an upload, recognition or cloud-download batch; it only moves forward.
enum class ItemState : int {
  kPending = 0,
  kWorking = 1,
  kDone = 99,
  kFailed = -1,
};

// The percent sent after item i (from 0) of a batch of n items: (i + 1) * 100 / n - 5, with
// integer division, never below 0 (the first items of batches of more than 20 would give less).
int BatchPercent(int i, int n);

// An intermediate frame: status and name "progress", message "progress" unless the route puts
// its own text there.
Result ProgressFrame(nlohmann::ordered_json data, std::string message = kStatusProgress);
// The last frame: status, name and message "complete".
Result CompleteFrame(nlohmann::ordered_json data);
// A failure of the whole batch, where the route ends its stream with one.
Result FailFrame(std::string name, std::string message);

}  // namespace quorvel::server::local::controller
