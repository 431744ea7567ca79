#include "util/log/line_formatter.h"

#include <iterator>

#include <fmt/format.h>

#include "util/log/entry_context.h"
#include "util/log/local_time.h"

namespace quorvel::log::detail {

void LineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
  const char* func = msg.source.funcname ? msg.source.funcname : "";
  // spdlog's thread id is the OS thread id (gettid), unique among living threads.
  fmt::format_to(std::back_inserter(dest), "[{}] [{}] [func={}] {}[{}] ", LocalTimestamp(msg.time),
                 LevelName(CurrentLevel(msg.level)), func, msg.source.line, msg.thread_id);
  dest.append(msg.payload.begin(), msg.payload.end());
  dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> LineFormatter::clone() const { return std::make_unique<LineFormatter>(); }

}  // namespace quorvel::log::detail
