#pragma once
// A destination on an already open descriptor: standard output, or standard error before
// InitLog runs. The descriptor is not closed.
#include <mutex>

#include <spdlog/sinks/base_sink.h>

namespace quorvel::log::detail {

class FdSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit FdSink(int fd) : fd_(fd) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  const int fd_;
};

}  // namespace quorvel::log::detail
