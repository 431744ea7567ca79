#pragma once
// Log texts of the interval timer.
namespace quorvel::fileindex::timer::msg {

inline constexpr const char* kTimerJobError = "timer job error:";
inline constexpr const char* kTimerConfigChanged = "timer  config changed";
inline constexpr const char* kTimerCheckFailed = "timer check failed :";

}  // namespace quorvel::fileindex::timer::msg
