/*
 * Both texts come from one helper that converts to the process's local zone, so the date changes
 * at local midnight.
 */
#include "util/log/local_time.h"

#include <ctime>

namespace quorvel::log::detail {
namespace {

std::string Strftime(std::chrono::system_clock::time_point t, const char* format) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  // The _r form fills this call's own tm; localtime would share one between threads.
  localtime_r(&secs, &tm);
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, format, &tm);
  return std::string(text, n);
}

}  // namespace

std::string LocalTimestamp(std::chrono::system_clock::time_point t) { return Strftime(t, "%Y-%m-%d %H:%M:%S"); }

std::string LocalDate(std::chrono::system_clock::time_point t) { return Strftime(t, "%Y%m%d"); }

}  // namespace quorvel::log::detail
