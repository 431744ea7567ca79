#include "sqlite-simple/shared_dictionary.h"

#include <mutex>
#include <utility>

namespace quorvel::sqlite_simple {
namespace {

std::mutex dictionary_mutex;
std::shared_ptr<const Dictionary> dictionary;  // guarded by dictionary_mutex

}  // namespace

std::shared_ptr<const Dictionary> CurrentDictionary() {
  std::lock_guard lock(dictionary_mutex);
  return dictionary;
}

void ReplaceDictionary(std::shared_ptr<const Dictionary> dict) {
  std::shared_ptr<const Dictionary> old;
  {
    std::lock_guard lock(dictionary_mutex);
    old = std::exchange(dictionary, std::move(dict));
  }
  // old is released here, outside the lock
}

}  // namespace quorvel::sqlite_simple
