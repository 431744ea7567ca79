#include "util/log/log.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <spdlog/logger.h>

#include "util/log/cut.h"
#include "util/log/date_file_sink.h"
#include "util/log/entry_context.h"
#include "util/log/fd_sink.h"
#include "util/log/line_formatter.h"

namespace quorvel::log {
namespace {

struct Logger {
  std::shared_ptr<spdlog::logger> spd;
  Clock* clock;
};

std::shared_ptr<spdlog::logger> MakeLogger(std::vector<spdlog::sink_ptr> sinks) {
  auto logger = std::make_shared<spdlog::logger>("quorvel", sinks.begin(), sinks.end());
  logger->set_formatter(std::make_unique<detail::LineFormatter>());
  logger->set_level(spdlog::level::debug);  // trace entries are dropped
  return logger;
}

std::shared_ptr<const Logger> StderrLogger() {
  auto sink = std::make_shared<detail::FdSink>(STDERR_FILENO);
  sink->set_level(spdlog::level::debug);
  return std::make_shared<const Logger>(Logger{MakeLogger({sink}), &RealClock()});
}

// The process-wide logger. Deliberately never destroyed, so that entries written while other
// static objects are destroyed at exit still have somewhere to go.
struct Current {
  std::mutex mu;
  std::shared_ptr<const Logger> logger = StderrLogger();
  std::atomic<Level> lowest{Level::Debug};  // the least severe level that any destination takes
};

// Entries are written one at a time, and fork waits for the one in progress: a child forked
// from this threaded process (an extraction worker) then never starts with a destination's lock
// held by a thread it does not have.
std::mutex& WriteLock() {
  static auto* mu = new std::mutex;
  return *mu;
}

Current& TheCurrent();

void LockForFork() {
  WriteLock().lock();
  TheCurrent().mu.lock();
}
void UnlockAfterFork() {
  TheCurrent().mu.unlock();
  WriteLock().unlock();
}

Current& TheCurrent() {
  static Current* current = [] {
    auto* made = new Current;
    pthread_atfork(LockForFork, UnlockAfterFork, UnlockAfterFork);
    return made;
  }();
  return *current;
}

thread_local bool t_in_entry = false;
thread_local Level t_entry_level = Level::Trace;

}  // namespace

namespace detail {

spdlog::level::level_enum ToSpdlog(Level level) {
  switch (level) {
    case Level::Panic:
    case Level::Fatal: return spdlog::level::critical;
    case Level::Error: return spdlog::level::err;
    case Level::Warning: return spdlog::level::warn;
    case Level::Info: return spdlog::level::info;
    case Level::Debug: return spdlog::level::debug;
    case Level::Trace: return spdlog::level::trace;
  }
  return spdlog::level::off;
}

Level CurrentLevel(spdlog::level::level_enum fallback) {
  if (t_in_entry) return t_entry_level;
  switch (fallback) {
    case spdlog::level::critical: return Level::Fatal;
    case spdlog::level::err: return Level::Error;
    case spdlog::level::warn: return Level::Warning;
    case spdlog::level::info: return Level::Info;
    case spdlog::level::debug: return Level::Debug;
    default: return Level::Trace;
  }
}

EntryLevelScope::EntryLevelScope(Level level) {
  t_entry_level = level;
  t_in_entry = true;
}

EntryLevelScope::~EntryLevelScope() { t_in_entry = false; }

}  // namespace detail

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::Panic: return "PANIC";
    case Level::Fatal: return "FATAL";
    case Level::Error: return "ERROR";
    case Level::Warning: return "WARNING";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "UNKNOWN";
}

void InitLog(const std::string& prefix, bool verbose, bool to_stdout) {
  InitLog(prefix, verbose, to_stdout, RealClock());
}

void InitLog(const std::string& prefix, bool verbose, bool to_stdout, Clock& clock) {
  InitLog(prefix, verbose, to_stdout, clock, LogLimits{});
}

// Only the folders of the prefix are made, when the first entry is written: nothing else
// appears in the working folder.
void InitLog(const std::string& prefix, bool verbose, bool to_stdout, Clock& clock, const LogLimits& limits) {
  const auto all_level = verbose ? spdlog::level::debug : spdlog::level::info;
  auto error_file = std::make_shared<detail::DateFileSink>(prefix + "_error", clock, limits.max_day_file_bytes);
  error_file->set_level(spdlog::level::err);
  auto all_file = std::make_shared<detail::DateFileSink>(prefix + "_all", clock, limits.max_day_file_bytes);
  all_file->set_level(all_level);
  std::vector<spdlog::sink_ptr> sinks{error_file, all_file};
  if (to_stdout) {
    auto out = std::make_shared<detail::FdSink>(STDOUT_FILENO);
    out->set_level(all_level);
    sinks.push_back(out);
  }
  auto logger = std::make_shared<const Logger>(Logger{MakeLogger(std::move(sinks)), &clock});

  Current& current = TheCurrent();
  std::shared_ptr<const Logger> previous;
  {
    std::lock_guard lock(current.mu);
    previous = std::exchange(current.logger, std::move(logger));
    current.lowest = verbose ? Level::Debug : Level::Info;
  }
  // previous is released here, outside the lock: closing its files may wait for a clean-up.
}

bool Enabled(Level level) {
  const int l = static_cast<int>(level);
  return l >= static_cast<int>(Level::Panic) && l <= static_cast<int>(TheCurrent().lowest.load());
}

void Write(Level level, const char* pretty_function, int line, std::string message) {
  if (!Enabled(level)) return;
  Current& current = TheCurrent();
  std::shared_ptr<const Logger> logger;
  {
    std::lock_guard lock(current.mu);
    logger = current.logger;
  }
  detail::BoundTail(message, 0, kMaxMessageBytes);
  const std::string func = FunctionName(pretty_function ? pretty_function : "");
  detail::EntryLevelScope scope(level);
  std::lock_guard write(WriteLock());
  logger->spd->log(logger->clock->Now(), spdlog::source_loc{nullptr, line, func.c_str()}, detail::ToSpdlog(level),
                   message);
}

}  // namespace quorvel::log
