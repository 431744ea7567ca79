#pragma once
// Waiting in tests: polls a condition until it holds or a bound passes. A synchronisation aid
// for work done by other threads or processes, never a timing check.
#include <chrono>
#include <thread>

namespace quorvel::testing {

template <typename Pred>
bool Eventually(Pred pred, std::chrono::milliseconds bound = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}

}  // namespace quorvel::testing
