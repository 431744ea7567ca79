/*
 * Formats one finished request as a line in local time and writes it to standard output, in two
 * separate steps that share no state.
 */
#include "util/http/request_log.h"

#include <unistd.h>

#include <fmt/format.h>

namespace quorvel::http {

std::string RequestLogLine(std::time_t when, int status, std::chrono::steady_clock::duration took,
                           const std::string& client, const std::string& method, const std::string& path) {
  std::tm local{};
  ::localtime_r(&when, &local);
  // The stamp takes 21 characters and a NUL, as in "2024/05/01 - 09:03:07".
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d - %H:%M:%S", &local);
  const double ms = std::chrono::duration<double, std::milli>(took).count();
  return fmt::format("[scoutd] {} | {} | {:>11.3f}ms | {} | {} \"{}\"\n", stamp, status, ms, client, method, path);
}

void WriteRequestLog(const std::string& line) {
  [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
}

}  // namespace quorvel::http
