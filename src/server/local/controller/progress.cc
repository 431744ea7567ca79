/*
 * Builds the result frames and the percent that batch routes send while they work. Progress and
 * complete frames share one helper, and a failure frame leaves its data at the default.
 */
#include "server/local/controller/progress.h"

#include <algorithm>
#include <utility>

namespace quorvel::server::local::controller {
namespace {

Result Frame(nlohmann::ordered_json data, const char* status, std::string message) {
  Result result;
  result.Data = std::move(data);
  result.Meta.Status = result.Meta.Name = status;
  result.Meta.Message = std::move(message);
  return result;
}

}  // namespace

int BatchPercent(int i, int n) {
  if (n <= 0) return 0;
  // The division comes before the subtraction: 3 items give 28, 61 and 95, and the first of 50
  // gives 2 - 5, raised to 0.
  return std::max(0, (i + 1) * 100 / n - 5);
}

Result ProgressFrame(nlohmann::ordered_json data, std::string message) {
  return Frame(std::move(data), kStatusProgress, std::move(message));
}

Result CompleteFrame(nlohmann::ordered_json data) { return Frame(std::move(data), kStatusComplete, kStatusComplete); }

Result FailFrame(std::string name, std::string message) {
  Result result;
  result.Meta = FailMeta(std::move(name), std::move(message));
  return result;
}

}  // namespace quorvel::server::local::controller
