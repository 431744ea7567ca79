/*
 * Formats each change into its finished line on arrival, so a flush only hands over text. Queue
 * records a key beside the line, TakeText empties both together, and PutBack returns text that
 * could not be written, which leads the next TakeText. Such text has no key any more, so the same
 * change can be queued again beside it.
 */
#include "event_queue.h"

#include <utility>

#include "console.h"
#include "text.h"

namespace watchd {

void EventQueue::Queue(ChangeAction action, const std::string& path, std::int32_t time, const std::string& extra) {
  const std::string code = std::to_string(static_cast<std::int32_t>(action));
  const std::string stamp = std::to_string(time);
  std::string key = code + '\0' + stamp + '\0' + path;
  std::string line = code + ',' + EscapeField(path) + ',' + stamp + ',' + EscapeField(extra) + "\r\n";
  std::lock_guard lock(mu_);
  if (!keys_.insert(std::move(key)).second) return;
  lines_ += line;
  ++count_;
}

namespace {

// Lines handed back first, then the new ones; both are left empty.
std::string EveryLine(std::string& unwritten, std::string& lines) {
  std::string text = std::move(unwritten);
  text += lines;
  unwritten.clear();
  lines.clear();
  return text;
}

}  // namespace

std::string EventQueue::TakeText() {
  std::lock_guard lock(mu_);
  keys_.clear();
  count_ = 0;
  return EveryLine(unwritten_, lines_);
}

void EventQueue::PutBack(std::string text) {
  std::size_t dropped = 0;
  {
    std::lock_guard lock(mu_);
    unwritten_ = std::move(text) + unwritten_;
    if (unwritten_.size() > kMaxUnwrittenBytes) {
      // Whole lines only: cut after the first line end past the excess.
      const std::size_t end = unwritten_.find('\n', unwritten_.size() - kMaxUnwrittenBytes);
      // end + 1 drops the line whole: with 10 bytes of excess and the next line end at index 14,
      // 15 bytes go.
      dropped = end == std::string::npos ? unwritten_.size() : end + 1;
      unwritten_.erase(0, dropped);
    }
  }
  if (dropped > 0) Print("change records dropped: " + std::to_string(dropped) + " bytes could not be written\n");
}

// Text handed back is not counted.
std::size_t EventQueue::Size() {
  std::lock_guard lock(mu_);
  return count_;
}

}  // namespace watchd
