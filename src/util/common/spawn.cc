#include "util/common/spawn.h"

#include <pthread.h>

#include <exception>
#include <utility>

#include "util/log/log.h"

namespace quorvel {
namespace {

// Linux thread names hold at most 15 bytes; the name shows up in debuggers and in top -H.
void NameThisThread(const std::string& name) { pthread_setname_np(pthread_self(), name.substr(0, 15).c_str()); }

}  // namespace

std::jthread Spawn(std::string name, std::function<void(std::stop_token)> fn) {
  return std::jthread([name = std::move(name), fn = std::move(fn)](std::stop_token stop) {
    NameThisThread(name);
    try {
      fn(std::move(stop));
    } catch (const std::exception& e) {
      LOGE("task ", name, " failed: ", e);
    } catch (...) {
      LOGE("task ", name, " failed: unknown exception");
    }
  });
}

}  // namespace quorvel
