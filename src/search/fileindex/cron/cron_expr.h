#pragma once
// Five-field cron expressions: minute (0-59), hour (0-23), day of month (1-31), month (1-12)
// and day of week (0-6, 0 = Sunday). Each field is "*", a number, a range "a-b", a list of
// those joined by ",", and any of "*" or a range may carry a step "/n". As in cron, when both
// day fields are restricted a day matches either of them.
#include <bitset>
#include <string_view>

#include "util/base/error.h"

namespace quorvel::fileindex::cron {

// A local wall-clock minute as the expression sees it.
struct WallMinute {
  int minute = 0;   // 0-59
  int hour = 0;     // 0-23
  int day = 1;      // day of month, 1-31
  int month = 1;    // 1-12
  int weekday = 0;  // 0 = Sunday
};

class CronExpr {
 public:
  // Fails with a text naming the field that is not valid.
  static Expected<CronExpr> Parse(std::string_view text);

  bool Matches(const WallMinute& at) const { return DayMatches(at) && minutes_[at.minute] && hours_[at.hour]; }
  bool DayMatches(const WallMinute& at) const;

 private:
  std::bitset<60> minutes_;
  std::bitset<24> hours_;
  std::bitset<32> days_;
  std::bitset<13> months_;
  std::bitset<7> weekdays_;
  bool any_day_ = false;      // the day-of-month field was "*"
  bool any_weekday_ = false;  // the day-of-week field was "*"
};

}  // namespace quorvel::fileindex::cron
