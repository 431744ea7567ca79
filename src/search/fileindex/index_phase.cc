#include "search/fileindex/index_phase.h"

#include <mutex>

namespace quorvel::fileindex {
namespace {

struct Phase {
  std::mutex mu;
  std::string text{kPhaseInit};
};

// Never destroyed: request handlers may read it while the process exits.
Phase& CurrentPhase() {
  static auto* phase = new Phase();
  return *phase;
}

}  // namespace

std::string IndexPhase() {
  Phase& p = CurrentPhase();
  std::lock_guard lock(p.mu);
  return p.text;
}

void SetIndexPhase(std::string_view phase) {
  Phase& p = CurrentPhase();
  std::lock_guard lock(p.mu);
  p.text = phase;
}

}  // namespace quorvel::fileindex
