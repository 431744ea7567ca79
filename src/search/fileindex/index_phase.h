#pragma once
// The current phase of indexing, written by the coordinator and read as a whole by the
// index-status handler. mu_ guards text_.
#include <mutex>
#include <string>
#include <string_view>

namespace quorvel::fileindex {

inline constexpr std::string_view kPhaseInit = "Init";                  // until the coordinator first acts
inline constexpr std::string_view kPhaseDocName = "IndexDocName";       // reconciling and walking
inline constexpr std::string_view kPhaseDocContent = "IndexDocContent"; // duplicates and content
inline constexpr std::string_view kPhaseDocDone = "IndexDocDone";       // between runs

class IndexPhase {
 public:
  std::string Get() const {
    std::lock_guard lock(mu_);
    return text_;
  }
  void Set(std::string_view phase) {
    std::lock_guard lock(mu_);
    text_ = phase;
  }

 private:
  mutable std::mutex mu_;
  std::string text_{kPhaseInit};
};

}  // namespace quorvel::fileindex
