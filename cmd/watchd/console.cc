#include "console.h"

#include <cstdio>
#include <mutex>

namespace watchd {
namespace {
std::mutex print_mu;  // one line at a time on stdout
}  // namespace

void Print(std::string_view text) {
  std::lock_guard lock(print_mu);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace watchd
