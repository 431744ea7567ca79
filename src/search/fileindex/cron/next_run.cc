#include "search/fileindex/cron/next_run.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace quorvel::fileindex::cron {
namespace {

using std::chrono::minutes;

// The wall-clock reading of an instant in the local zone, and that reading counted in minutes
// as if it were UTC (so two readings compare and subtract as wall times).
struct Wall {
  WallMinute fields;
  std::int64_t minutes = 0;
};

WallMinute FieldsOf(const std::tm& tm) {
  return WallMinute{tm.tm_min, tm.tm_hour, tm.tm_mday, tm.tm_mon + 1, tm.tm_wday};
}

Wall LocalWall(Instant t) {
  const std::time_t secs = static_cast<std::time_t>(t.time_since_epoch().count());
  std::tm tm{};
  ::localtime_r(&secs, &tm);
  tm.tm_sec = 0;
  std::tm copy = tm;
  return Wall{FieldsOf(tm), static_cast<std::int64_t>(::timegm(&copy)) / 60};
}

// The fields of a wall reading given in minutes.
WallMinute FieldsOfWallMinutes(std::int64_t wall_minutes) {
  const std::time_t secs = static_cast<std::time_t>(wall_minutes * 60);
  std::tm tm{};
  ::gmtime_r(&secs, &tm);
  return FieldsOf(tm);
}

constexpr std::int64_t kMinutesPerDay = 24 * 60;
// Kept short of midnight when a whole day is passed over, so that no change of the zone's
// offset (at most a few hours) carries the search past the start of the next day.
constexpr std::int64_t kDayMargin = 3 * 60;
constexpr std::int64_t kSearchDays = 4 * 366 + 1;

}  // namespace

std::optional<Instant> NextRun(const CronExpr& expr, Instant after) {
  const std::int64_t after_wall = LocalWall(after).minutes;
  Instant t = std::chrono::floor<minutes>(after) + minutes(1);
  std::int64_t expected_wall = after_wall + 1;  // the reading of t unless the offset changed
  for (std::int64_t steps = 0; steps < kSearchDays * (kDayMargin + 8); ++steps) {
    const Wall wall = LocalWall(t);
    // Wall minutes that a forward change of the offset skipped run now, at the first minute
    // after the jump.
    for (std::int64_t skipped = expected_wall; skipped < wall.minutes; ++skipped) {
      if (skipped > after_wall && expr.Matches(FieldsOfWallMinutes(skipped))) return t;
    }
    // A reading not later than the one `after` had was seen before a backward change.
    if (wall.minutes > after_wall && expr.Matches(wall.fields)) return t;

    std::int64_t step = 1;
    if (!expr.DayMatches(wall.fields)) {
      const std::int64_t to_midnight = kMinutesPerDay - (wall.fields.hour * 60 + wall.fields.minute);
      if (to_midnight > kDayMargin) step = to_midnight - kDayMargin;
    }
    t += minutes(step);
    expected_wall = std::max(wall.minutes + step, after_wall + 1);
  }
  return std::nullopt;
}

}  // namespace quorvel::fileindex::cron
