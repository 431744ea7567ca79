#pragma once
// One folder tree watched through inotify, the platform's change notification: a watch on every
// folder of the tree, new folders watched (and their files reported) as they appear, the two
// halves of a rename paired by their cookie. Accepted changes go to the shared EventQueue.
//
// A folder that cannot get a watch (the kernel's fs.inotify.max_user_watches is reached) is
// reported on the console with how to raise the limit; like a queue overflow, its changes are
// lost until the next full index run. After an overflow the tree is walked again for folders
// that appeared meanwhile, so later changes in them are seen.
//
// Everything here belongs to the one thread that runs it.
#include <sys/inotify.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "event_queue.h"
#include "settings.h"

namespace watchd {

class DirectoryWatcher {
 public:
  DirectoryWatcher(const std::string& folder, const Settings& settings, EventQueue& queue);
  ~DirectoryWatcher();
  DirectoryWatcher(const DirectoryWatcher&) = delete;
  DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

  // Watches the tree until the watch fails; returns only then.
  void Run();

 private:
  // Watches folder (ending in "/") and every folder below it that is not excluded; with
  // report_new, the files of each folder whose watch is new are reported as added.
  void WatchTree(const std::string& folder, bool report_new);
  // Adds the watch of one folder; false when it has none. new_watch tells whether it was new.
  bool AddWatch(const std::string& folder, bool& new_watch);
  void HandleEvent(const inotify_event& event);
  void HandleFolderEvent(std::uint32_t mask, std::uint32_t cookie, const std::string& folder);
  // Halves of renames left without a partner: moved out of the tree.
  void FinishMoves();
  void MoveWatches(const std::string& from, const std::string& to);
  void ForgetWatches(const std::string& folder);
  bool DataWaiting() const;
  void OnFileChange(ChangeAction action, const std::string& path);
  void OnFileRename(const std::string& old_path, const std::string& new_path);

  struct PendingMove {
    std::string path;  // a folder's ends in "/"
    bool is_folder = false;
    bool excluded = false;
  };

  const Settings& settings_;
  EventQueue& queue_;
  std::string dir_;  // the watched folder, normalised, "/" appended
  int fd_ = -1;
  std::unordered_map<int, std::string> folder_of_wd_;  // each watched folder, ending in "/"
  std::unordered_map<std::uint32_t, PendingMove> moves_;  // old halves by cookie
  bool overflowed_ = false;
};

}  // namespace watchd
