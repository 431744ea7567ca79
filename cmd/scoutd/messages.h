#pragma once
// Log texts of the service's start-up and end.
namespace quorvel::scoutd::msg {

inline constexpr const char* kStopSignal = "stop signal:";
inline constexpr const char* kTasksStillRunning = "indexing tasks still running at exit; the stores stay open";

}  // namespace quorvel::scoutd::msg
