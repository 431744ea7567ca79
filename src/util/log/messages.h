#pragma once
// Texts the logger writes itself.
namespace quorvel::log::msg {

// Ends a value cut short: kCutBefore + its full length in bytes + kCutAfter.
inline constexpr const char* kCutBefore = "…[cut, ";
inline constexpr const char* kCutAfter = " bytes]";
// The one entry a daily file gets when it reaches its size limit; the limit in bytes follows.
inline constexpr const char* kDayFileFull = "log file full for the day, later entries of the day dropped; limit bytes:";

}  // namespace quorvel::log::msg
