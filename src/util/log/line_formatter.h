#pragma once
// The one line layout of every log destination:
//   "[" time "] [" LEVEL "] [func=" function "] " line "[" thread id "] " message "\n"
#include <memory>

#include <spdlog/formatter.h>

namespace quorvel::log::detail {

class LineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
  std::unique_ptr<spdlog::formatter> clone() const override;
};

}  // namespace quorvel::log::detail
