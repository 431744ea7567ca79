#include "util/log/date_file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/log/fd_write.h"
#include "util/log/line_formatter.h"
#include "util/log/local_time.h"
#include "util/log/messages.h"
#include "util/log/old_file_cleanup.h"

namespace quorvel::log::detail {
namespace {

constexpr auto kMaxAge = std::chrono::hours(24);

// Creates every missing folder of folder with mode 0700; on failure sets error.
bool MakeFolders(const std::string& folder, std::string& error) {
  std::size_t slash = 0;
  do {
    slash = folder.find('/', slash + 1);
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) == 0) continue;
    const int mkdir_errno = errno;
    struct stat st {};
    if (mkdir_errno == EEXIST && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    error = "mkdir " + part + ": " + std::strerror(mkdir_errno == EEXIST ? ENOTDIR : mkdir_errno);
    return false;
  } while (slash != std::string::npos);
  return true;
}

}  // namespace

DateFileSink::~DateFileSink() {
  if (fd_ >= 0) ::close(fd_);
}

bool DateFileSink::Open(const std::string& path) {
  std::string error;
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), error)) {
    ReportHookFailure(error);
    return false;
  }
  // No link is followed and nothing but a regular file is written: a FIFO would block every
  // logging thread, a link could point the entries at another file of the owner.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    ReportHookFailure("open " + path + ": " + std::strerror(errno));
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    ReportHookFailure("open " + path + ": not a regular file");
    return false;
  }
  // A file left by an older version or another umask; fails harmlessly when not ours.
  if ((st.st_mode & 077) != 0) ::fchmod(fd, st.st_mode & 0700);
  ::fcntl(fd, F_SETFL, O_APPEND);  // O_NONBLOCK was for the open only
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  path_ = path;
  size_ = static_cast<std::uint64_t>(st.st_size);
  full_noted_ = false;
  if (cleaner_.joinable()) cleaner_.join();
  cleaner_ = std::jthread([base = base_, keep = path, cutoff = clock_.Now() - kMaxAge] {
    RemoveOldLogFiles(base, keep, cutoff);
  });
  return true;
}

void DateFileSink::Append(std::string_view line) {
  std::string error;
  if (!WriteAll(fd_, line, error)) {
    ReportHookFailure("write " + path_ + ": " + error);
    return;
  }
  size_ += line.size();
}

void DateFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  const std::string path = base_ + "." + LocalDate(msg.time);
  if ((fd_ < 0 || path != path_) && !Open(path)) return;  // retried with the next entry
  spdlog::memory_buf_t line;
  formatter_->format(msg, line);
  if (size_ + line.size() <= max_bytes_) {
    Append(std::string_view(line.data(), line.size()));
    return;
  }
  if (full_noted_) return;
  full_noted_ = true;
  spdlog::memory_buf_t note;
  FormatLine(msg.time, Level::Warning, FunctionName(__PRETTY_FUNCTION__), __LINE__, msg.thread_id,
             msg::kDayFileFull + std::to_string(max_bytes_), note);
  Append(std::string_view(note.data(), note.size()));
}

}  // namespace quorvel::log::detail
