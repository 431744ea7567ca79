#include "sqlite-simple/shared_dictionary.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

namespace quorvel::sqlite_simple {
namespace {

std::mutex dictionary_mutex;
std::shared_ptr<const Dictionary> dictionary;  // guarded by dictionary_mutex
// Moves on with every replacement, so a thread knows when its copy of the pointer is stale.
std::atomic<std::uint64_t> generation{0};

// Each thread's copy of the pointer and the generation it was taken at: every text that FTS5
// tokenizes (each row of a fragment, each text written) asks for the dictionary, and a shared
// lock there made concurrent searches queue.
struct ThreadCopy {
  std::uint64_t generation = UINT64_MAX;
  std::shared_ptr<const Dictionary> dictionary;
};
thread_local ThreadCopy thread_copy;

}  // namespace

std::shared_ptr<const Dictionary> CurrentDictionary() {
  const std::uint64_t now = generation.load(std::memory_order_acquire);
  if (thread_copy.generation != now) {
    std::lock_guard lock(dictionary_mutex);
    thread_copy.dictionary = dictionary;
    thread_copy.generation = generation.load(std::memory_order_relaxed);
  }
  return thread_copy.dictionary;
}

void ReplaceDictionary(std::shared_ptr<const Dictionary> dict) {
  std::shared_ptr<const Dictionary> old;
  {
    std::lock_guard lock(dictionary_mutex);
    old = std::exchange(dictionary, std::move(dict));
    generation.fetch_add(1, std::memory_order_release);
  }
  // old is released here, outside the lock (threads let go of their copies at their next use)
}

}  // namespace quorvel::sqlite_simple
