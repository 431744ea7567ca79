/*
 * Reads integer settings from the environment; text that is no number gives 0, not fallback.
 */
#include "support/measure/env.h"

#include <cstdlib>

namespace quorvel::bench {

std::int64_t FromEnv(const char* name, std::int64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtoll(text, nullptr, 10);
}

}  // namespace quorvel::bench
