#pragma once
// Log texts and error texts of the weekly schedule and its scheduler.
namespace quorvel::fileindex::cron::msg {

// Expressions the scheduler refuses (followed by the field or the expression).
inline constexpr const char* kNotFiveFields = "cron expression needs five fields: ";
inline constexpr const char* kBadMinute = "cron minute not valid: ";
inline constexpr const char* kBadHour = "cron hour not valid: ";
inline constexpr const char* kBadDay = "cron day of month not valid: ";
inline constexpr const char* kBadMonth = "cron month not valid: ";
inline constexpr const char* kBadWeekday = "cron day of week not valid: ";

inline constexpr const char* kCron = "cron:";
inline constexpr const char* kConfigChanged = "cron  config changed";
inline constexpr const char* kStartJobs = "cron startJobs...";
inline constexpr const char* kStartJobsStart = "cron startJobs... start";
inline constexpr const char* kStopJobs = "cron jobs stopped";
inline constexpr const char* kJobError = "cron job error:";
inline constexpr const char* kNextRun = "YYYY.MM.DD : ";
inline constexpr const char* kJobsStart = " jobs start.....";
inline constexpr const char* kJobRunError = " job run error:";
// A time of the weekly schedule that is not "HH:MM" (followed by the day and the text).
inline constexpr const char* kTimeRefused = "cron time not HH:MM, skipped: day ";
inline constexpr const char* kCheckFailed = "cron check failed :";
inline constexpr const char* kJobFailed = "cron job failed :";

}  // namespace quorvel::fileindex::cron::msg
