#pragma once
// The one line layout of every log destination:
//   "[" time "] [" LEVEL "] [func=" function "] " line "[" thread id "] " message "\n"
#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

#include <spdlog/formatter.h>

#include "util/log/log.h"

namespace quorvel::log::detail {

class LineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
  std::unique_ptr<spdlog::formatter> clone() const override;
};

// Appends one line of the layout; for entries that a destination writes itself.
void FormatLine(std::chrono::system_clock::time_point time, Level level, std::string_view func, int line,
                std::size_t thread_id, std::string_view message, spdlog::memory_buf_t& dest);

}  // namespace quorvel::log::detail
