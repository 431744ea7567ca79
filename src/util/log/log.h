#pragma once
// The process-wide logger of scoutd, gleand and fwprep. Until InitLog runs, entries go to
// standard error so that early failures are visible. InitLog(prefix, ...) then writes two
// families of daily files: prefix + "_error." + YYYYMMDD (panic, fatal, error) and
// prefix + "_all." + YYYYMMDD (down to debug when verbose, else down to info), and, when asked,
// a copy of the all-file entries on standard output. Every line reads
//   [2022-05-01 09:03:07] [ERROR] [func=quorvel::datastore::SqliteStore::BatchRun] 42[1234] message
// where 42 is the source line and 1234 the OS thread id of the caller.
//
// Use the macros: LOGE("batch error :", sql, params, err); operands are joined by Join (join.h).
// Entries are bounded (cut.h: each operand, then the whole message) and so is each day's file
// (LogLimits). Folders and files that the logger creates are the owner's only.
#include <cstdint>
#include <string>
#include <string_view>

#include "util/base/clock.h"
#include "util/log/join.h"

namespace quorvel::log {

enum class Level { Panic, Fatal, Error, Warning, Info, Debug, Trace };

// Upper-case name as printed in a line ("WARNING"); "UNKNOWN" for a value outside the enum.
std::string_view LevelName(Level level);

struct LogLimits {
  // Bytes of one daily file; entries past it are dropped until the next day, one entry says so.
  std::uint64_t max_day_file_bytes = 64ull * 1024 * 1024;
};

// Never fails: a file that cannot be opened only makes the entries for it fail later, each
// reported on standard error as "Failed to fire hook: ...". May be called again to start over.
void InitLog(const std::string& prefix, bool verbose, bool to_stdout);
// The same, with the clock that stamps entries and names the daily files (tests move it).
// The clock must outlive every later entry.
void InitLog(const std::string& prefix, bool verbose, bool to_stdout, Clock& clock);
void InitLog(const std::string& prefix, bool verbose, bool to_stdout, Clock& clock, const LogLimits& limits);

// Whether an entry at this level reaches any destination (trace never does).
bool Enabled(Level level);

// Writes one entry; pretty_function is the caller's __PRETTY_FUNCTION__. A message longer than
// kMaxMessageBytes is cut with a note of its full length.
void Write(Level level, const char* pretty_function, int line, std::string message);

// "[func=" text: the qualified function name without return type and parameter list.
std::string FunctionName(std::string_view pretty_function);

}  // namespace quorvel::log

#define QUORVEL_LOG_AT(level, ...)                                                       \
  do {                                                                                   \
    if (::quorvel::log::Enabled(level))                                                  \
      ::quorvel::log::Write(level, __PRETTY_FUNCTION__, __LINE__,                        \
                            ::quorvel::log::Join(__VA_ARGS__));                          \
  } while (0)

#define LOGD(...) QUORVEL_LOG_AT(::quorvel::log::Level::Debug, __VA_ARGS__)
#define LOGI(...) QUORVEL_LOG_AT(::quorvel::log::Level::Info, __VA_ARGS__)
#define LOGW(...) QUORVEL_LOG_AT(::quorvel::log::Level::Warning, __VA_ARGS__)
#define LOGE(...) QUORVEL_LOG_AT(::quorvel::log::Level::Error, __VA_ARGS__)
