#pragma once
// A destination writing to base + "." + the local date (YYYYMMDD) of each entry. The file
// changes with the first entry of a new day; each time a file is opened, files of the same
// pattern last modified more than 24 hours ago are removed on a background thread.
//
// The logs hold search history and indexed paths, so they are the owner's only: folders this
// sink creates are 0700 and files 0600, and a daily file that already exists loses its group
// and other bits when opened (folders that exist are left as they are: the prefix may point
// into a shared folder). A day's file stops growing at max_bytes: the entry that would pass it
// and the rest of that day are dropped, and one entry says so.
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include <spdlog/sinks/base_sink.h>

#include "util/base/clock.h"

namespace quorvel::log::detail {

class DateFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  DateFileSink(std::string base, const Clock& clock, std::uint64_t max_bytes)
      : base_(std::move(base)), clock_(clock), max_bytes_(max_bytes) {}
  ~DateFileSink() override;

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  // Opens path (creating its folder), closing the previous file; reports a failure.
  bool Open(const std::string& path);
  // Writes line to the current file and counts it; reports a failure.
  void Append(std::string_view line);

  const std::string base_;
  const Clock& clock_;
  const std::uint64_t max_bytes_;
  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;     // of the current file, as far as this sink knows
  bool full_noted_ = false;    // the current file got its "full" entry
  std::jthread cleaner_;
};

}  // namespace quorvel::log::detail
