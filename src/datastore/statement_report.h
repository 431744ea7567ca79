#pragma once
// The report of failing and slow statements on standard output; other statements are not
// reported. Each report begins with a line feed and the local date and time, and never shows
// bound values (they may hold secrets).
#include <chrono>
#include <ostream>
#include <string_view>

namespace quorvel::datastore {

class StatementReport {
 public:
  static constexpr std::chrono::seconds kSlow{20};

  explicit StatementReport(std::ostream& out) : out_(&out) {}

  // A statement ended at `ended` after running for `took`; error is empty on success.
  void Finished(std::string_view sql, std::string_view error, std::chrono::system_clock::time_point ended,
                std::chrono::nanoseconds took);

 private:
  std::ostream* out_;
};

}  // namespace quorvel::datastore
