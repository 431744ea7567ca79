/*
 * Fixed text for the log calls of this namespace. A label that ends in a colon or a space is
 * followed by a value, such as a path or an error, while the others stand as whole messages.
 */
#pragma once
// Log labels of the change records and the monitor control.
namespace quorvel::fileindex::increment::msg {

inline constexpr const char* kProcessFile = "ProcessFilesChangeRecord: ";
inline constexpr const char* kRecordFailed = "change record failed: ";
inline constexpr const char* kNotDeleted = "change record not deleted, passed over from now on: ";
inline constexpr const char* kMonitorFolder = "monitorFolder:";
inline constexpr const char* kMonitorArgs = "monitor args:";
inline constexpr const char* kMonitorStartDone = "MonitorStart done";
inline constexpr const char* kMonitorStartFailed = "MonitorStart failed: ";
inline constexpr const char* kMonitorStopped = "watchd stopped";
// The number after it is -1 when no exit status could be obtained.
inline constexpr const char* kMonitorEnded = "watchd ended by itself, status ";
inline constexpr const char* kLineTooLong = "change record line too long, rest of the file skipped: ";

}  // namespace quorvel::fileindex::increment::msg
