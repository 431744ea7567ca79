#pragma once
// A destination writing to base + "." + the local date (YYYYMMDD) of each entry. The file
// changes with the first entry of a new day; each time a file is opened, files of the same
// pattern last modified more than 24 hours ago are removed on a background thread.
#include <mutex>
#include <string>
#include <thread>

#include <spdlog/sinks/base_sink.h>

#include "util/base/clock.h"

namespace quorvel::log::detail {

class DateFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  DateFileSink(std::string base, const Clock& clock) : base_(std::move(base)), clock_(clock) {}
  ~DateFileSink() override;

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  // Opens path (creating its folder), closing the previous file; reports a failure.
  bool Open(const std::string& path);

  const std::string base_;
  const Clock& clock_;
  std::string path_;
  int fd_ = -1;
  std::jthread cleaner_;
};

}  // namespace quorvel::log::detail
