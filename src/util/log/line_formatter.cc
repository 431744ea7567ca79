/*
 * Builds an entry's line directly in the buffer that the sink then writes out.
 */
#include "util/log/line_formatter.h"

#include <iterator>

#include <fmt/format.h>

#include "util/log/entry_context.h"
#include "util/log/local_time.h"

namespace quorvel::log::detail {

void FormatLine(std::chrono::system_clock::time_point time, Level level, std::string_view func, int line,
                std::size_t thread_id, std::string_view message, spdlog::memory_buf_t& dest) {
  fmt::format_to(std::back_inserter(dest), "[{}] [{}] [func={}] {}[{}] ", LocalTimestamp(time), LevelName(level),
                 func, line, thread_id);
  dest.append(message.data(), message.data() + message.size());
  dest.push_back('\n');
}

// Has to run on the thread that writes the entry, because CurrentLevel reads a thread-local: Panic
// and Fatal both arrive as critical, and only that value tells them apart.
void LineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
  const char* func = msg.source.funcname ? msg.source.funcname : "";
  // spdlog's thread id is the OS thread id (gettid), unique among living threads.
  FormatLine(msg.time, CurrentLevel(msg.level), func, msg.source.line, msg.thread_id,
             std::string_view(msg.payload.data(), msg.payload.size()), dest);
}

// Each sink owns its formatter, hence the cloning; with no state to copy, a new object is enough.
std::unique_ptr<spdlog::formatter> LineFormatter::clone() const { return std::make_unique<LineFormatter>(); }

}  // namespace quorvel::log::detail
