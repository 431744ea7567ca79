#pragma once
// Our seven levels ride on spdlog's six: Write records the exact level of the entry being
// written on its own thread, and the formatter (run synchronously by the sinks) prints it.
#include <spdlog/common.h>

#include "util/log/log.h"

namespace quorvel::log::detail {

spdlog::level::level_enum ToSpdlog(Level level);

// The level of the entry that this thread is writing; derived from spdlog's when none is set.
Level CurrentLevel(spdlog::level::level_enum fallback);

class EntryLevelScope {
 public:
  explicit EntryLevelScope(Level level);
  ~EntryLevelScope();
  EntryLevelScope(const EntryLevelScope&) = delete;
  EntryLevelScope& operator=(const EntryLevelScope&) = delete;
};

}  // namespace quorvel::log::detail
