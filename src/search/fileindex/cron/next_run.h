#pragma once
// When a cron expression next fires, in the local time zone with its daylight-saving rules.
//
// Runs follow the local wall clock: a job at 09:00 runs at 09:00 local time before and after a
// change of the zone's offset. A wall time that a forward change skips (02:30 when clocks jump
// from 02:00 to 03:00) runs at the first minute after the jump; a wall time that a backward
// change repeats runs once, at its first occurrence.
#include <chrono>
#include <optional>

#include "search/fileindex/cron/cron_expr.h"

namespace quorvel::fileindex::cron {

using Instant = std::chrono::sys_seconds;

// The first whole minute after `after` at which expr fires; none when it fires in no minute of
// the next four years (a day that never comes, such as the 30th of February).
std::optional<Instant> NextRun(const CronExpr& expr, Instant after);

}  // namespace quorvel::fileindex::cron
