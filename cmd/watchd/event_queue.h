#pragma once
// The changes collected since the last flush, in the order they arrived. Watcher threads add to
// it; the flusher takes all of it as change-record text.
//
// mu_ guards every member; it is held only to check for a duplicate and append, or to format
// and empty the list, never while waiting for anything else.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>

namespace watchd {

// ChangeAction codes of a change record.
enum class ChangeAction : std::int32_t { kAdded = 1, kDeleted = 2, kModified = 3, kRenamed = 4 };

class EventQueue {
 public:
  // Appends one change unless one with the same action, time and path is waiting already
  // (extra plays no part in that test).
  void Queue(ChangeAction action, const std::string& path, std::int32_t time, const std::string& extra);

  // The waiting changes as change-record lines ("action,path,time,extra" + CR LF, path fields
  // escaped), and an empty list; text handed back by PutBack comes first.
  std::string TakeText();

  // Text that could not be written goes out again with the next flush. Unwritten text is kept up
  // to kMaxUnwrittenBytes; beyond that its oldest lines are dropped (with a console line), so an
  // output folder that stays unwritable cannot use up the memory.
  void PutBack(std::string text);
  static constexpr std::size_t kMaxUnwrittenBytes = 64u << 20;

  std::size_t Size();

 private:
  std::mutex mu_;
  std::string lines_;
  std::size_t count_ = 0;
  std::string unwritten_;
  std::unordered_set<std::string> keys_;  // action, time and path of every waiting change
};

}  // namespace watchd
