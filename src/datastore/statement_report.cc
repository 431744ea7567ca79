/*
 * Turns the end of a statement into at most one block of text, which is built in full before the
 * shared lock is taken, so other stores wait only for the write and the flush.
 */
#include "datastore/statement_report.h"

#include <time.h>

#include <mutex>

#include <fmt/format.h>

namespace quorvel::datastore {
namespace {

std::mutex report_mu;  // the stores share standard output

std::string LocalTime(std::chrono::system_clock::time_point t) {
  time_t secs = std::chrono::system_clock::to_time_t(t);
  struct tm tm {};
  localtime_r(&secs, &tm);
  char buf[32];
  size_t n = strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
  return std::string(buf, n);
}

}  // namespace

void StatementReport::Finished(std::string_view sql, std::string_view error,
                               std::chrono::system_clock::time_point ended, std::chrono::nanoseconds took) {
  // A success of exactly 20 s is reported, one of 19.999 s is not; a failure is reported however
  // short it was.
  if (error.empty() && took < kSlow) return;
  double ms = std::chrono::duration<double, std::milli>(took).count();
  std::string what = error.empty() ? fmt::format("SLOW SQL >= {}s", kSlow.count()) : fmt::format("error: {}", error);
  std::string text = fmt::format("\n{} {}\n[{:.3f}ms] {}\n", LocalTime(ended), what, ms, sql);
  std::lock_guard lock(report_mu);
  out_->write(text.data(), static_cast<std::streamsize>(text.size()));
  out_->flush();
}

}  // namespace quorvel::datastore
