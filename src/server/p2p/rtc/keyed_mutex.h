#pragma once
// One lock per key, made on first use and kept for the life of the table: concurrent set-ups of
// the same session wait for each other, those of different sessions do not.
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace quorvel::p2p::rtc {

class KeyedMutex {
 public:
  std::unique_lock<std::mutex> Lock(const std::string& key) {
    std::mutex* m = nullptr;
    {
      std::lock_guard lk(mu_);
      auto& slot = locks_[key];
      if (!slot) slot = std::make_unique<std::mutex>();
      m = slot.get();
    }
    return std::unique_lock<std::mutex>(*m);
  }

 private:
  std::mutex mu_;  // guards locks_
  std::map<std::string, std::unique_ptr<std::mutex>> locks_;
};

}  // namespace quorvel::p2p::rtc
