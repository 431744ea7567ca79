/*
 * Formats each entry completely before writing it, and turns a failed write into a report on
 * standard error, not an exception.
 */
#include "util/log/fd_sink.h"

#include <string>

#include "util/log/fd_write.h"

namespace quorvel::log::detail {

void FdSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t line;
  formatter_->format(msg, line);
  std::string error;
  if (!WriteAll(fd_, std::string_view(line.data(), line.size()), error)) ReportHookFailure("write: " + error);
}

}  // namespace quorvel::log::detail
