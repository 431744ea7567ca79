/*
 * Decides when to flush and writes each batch to disk. RunRecordFlusher polls the clock, takes the
 * queue's text once the interval is over and gives it to WriteChangeRecordFile; on false it
 * returns the same text to the queue. The ".done" name appears only after write and close have
 * both succeeded.
 */
#include "record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include <fmt/format.h>

#include "console.h"

namespace watchd {
namespace {

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// write may take only part of the text, so the loop goes on from done; a result of 0 counts as
// failure, or the loop could spin.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::int32_t NowSeconds() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::time(nullptr))); }

bool WriteChangeRecordFile(const std::string& folder, const std::string& text) {
  std::int64_t stamp = static_cast<std::uint32_t>(NowSeconds());
  std::string name;
  for (;; ++stamp) {
    name = folder + "/QV_FILEMGR_" + std::to_string(stamp) + ".txt";
    // The ".done" name is tested too, because rename would silently replace such a file.
    if (!Exists(name) && !Exists(name + ".done")) break;
  }
  Print(fmt::format("out: {}\n", name));
  // Owner-only: the records name the user's files.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    Print(fmt::format("write fail: {}: {}\n", name, std::strerror(errno)));
    return false;
  }
  const bool written = WriteAll(fd, text);
  // Closes even after a failed write, so the descriptor is not leaked; an error here can be the
  // first sign of lost data.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    Print(fmt::format("write fail: {}: {}\n", name, std::strerror(errno)));
    ::unlink(name.c_str());
    return false;
  }
  if (::rename(name.c_str(), (name + ".done").c_str()) != 0) {
    Print(fmt::format("rename fail: {}: {}\n", name, std::strerror(errno)));
    ::unlink(name.c_str());
    return false;
  }
  return true;
}

void RunRecordFlusher(const Settings& settings, EventQueue& queue) {
  std::int32_t last = NowSeconds();
  for (;;) {
    const std::int32_t now = NowSeconds();
    // The difference in 32 bits, as the stamps are: a clock set back waits until it has
    // passed the last flush again.
    const auto passed = static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(last));
    if (passed >= settings.interval_seconds) {
      // Set before the write, so a failed batch waits a full interval, not one tick.
      last = now;
      std::string text = queue.TakeText();
      if (!text.empty() && !WriteChangeRecordFile(settings.out_folder, text)) queue.PutBack(std::move(text));
    }
    std::this_thread::sleep_for(std::chrono::seconds(kFlushTickSeconds));
  }
}

}  // namespace watchd
