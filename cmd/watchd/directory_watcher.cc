/*
 * Watches one folder tree with inotify and turns its events into queued change records for files.
 * Run watches the whole tree, then blocks in read and passes each event to HandleEvent, which
 * keeps the map from watch descriptor to folder path up to date and sends file changes through the
 * settings' filter to the queue. The two halves of a rename meet in moves_ by their cookie; a half
 * left alone is settled by FinishMoves. After a queue overflow the tree is walked again. The map
 * and the pending moves have no lock, so one thread runs a watcher.
 */
#include "directory_watcher.h"

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include <fmt/format.h>

#include "console.h"
#include "record_file.h"
#include "text.h"

namespace watchd {
namespace {

// A file counts as modified when a writer closes it, once per writing session: every single write
// (IN_MODIFY) would flood the queue while a large file is copied, and the index wants the file
// as its writer left it.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// Enough for thousands of events per read.
constexpr std::size_t kBufferSize = 256 * 1024;

std::atomic<bool> limit_reported{false};

std::string ReadLimit() {
  std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
  std::string value;
  in >> value;
  // Shown in the message when the limit can't be read.
  return value.empty() ? "?" : value;
}

// Said once per process, however many folders and trees meet the limit.
void ReportWatchLimit() {
  // exchange returns the earlier value, so of several watcher threads just one prints the message.
  if (limit_reported.exchange(true)) return;
  Print(fmt::format(
      "watch limit reached: fs.inotify.max_user_watches={}; folders beyond it are not watched and their changes "
      "are lost until the next full index run. Raise it with \"sysctl fs.inotify.max_user_watches=1048576\" as "
      "root, and keep it with a file in /etc/sysctl.d/\n",
      ReadLimit()));
}

// Folder paths here end with "/", so a match covers whole names: "/a/b/" is a prefix of "/a/b/c/"
// but not of "/a/bc/".
bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// The folder as the exclude test sees it: without its trailing "/".
std::string WithoutSlash(const std::string& folder) {
  return folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}

// Some file systems leave the type unknown, and only then is lstat needed. It does not follow
// links, so a link to a folder counts as a file and the walk can't run in circles through it.
bool IsFolderEntry(const std::string& path, unsigned char type) {
  if (type == DT_DIR) return true;
  if (type != DT_UNKNOWN) return false;
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// The trailing "/" lets a path be formed as folder plus entry name throughout.
DirectoryWatcher::DirectoryWatcher(const std::string& folder, const Settings& settings, EventQueue& queue)
    : settings_(settings), queue_(queue), dir_(NormalizeDirPath(folder) + "/") {}

DirectoryWatcher::~DirectoryWatcher() {
  if (fd_ >= 0) ::close(fd_);
}

// Returns only on failure: when inotify or the top folder's watch can't be set up, or when reading
// events fails.
void DirectoryWatcher::Run() {
  Print(fmt::format("thread: monitoring dir={} exts={} includesubdir=true\n", dir_, settings_.extension_list));
  fd_ = ::inotify_init1(IN_CLOEXEC);
  bool new_watch = false;
  if (fd_ < 0 || !AddWatch(dir_, new_watch)) {
    Print(fmt::format("create file fail: {}: {}\n", dir_, std::strerror(errno)));
    return;
  }
  // Files present at the start are not changes, so nothing is reported. The top folder gets its
  // existing descriptor again.
  WatchTree(dir_, false);
  Print(fmt::format("watching: {} folders={}\n", dir_, folder_of_wd_.size()));

  std::vector<char> buffer(kBufferSize);
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Print(fmt::format("read directory changes fail: {}\n", std::strerror(errno)));
      ::close(fd_);
      fd_ = -1;
      return;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      HandleEvent(*event);
      // len counts the name with its zero padding, so this lands on the next event: a 16-byte
      // header with a 16-byte name field advances by 32.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    // The two halves of a rename are queued together; one left alone while nothing else waits
    // has no partner.
    if (!moves_.empty() && (overflowed_ || !DataWaiting())) FinishMoves();
    // Events were lost, so folders may exist without a watch. The walk adds them and reports their
    // files. Unfinished moves are settled before it, so a folder whose second half was lost is
    // forgotten first and then found as new.
    if (overflowed_) {
      overflowed_ = false;
      WatchTree(dir_, true);
    }
  }
}

bool DirectoryWatcher::AddWatch(const std::string& folder, bool& new_watch) {
  const int wd = ::inotify_add_watch(fd_, folder.c_str(), kWatchMask);
  if (wd < 0) {
    if (errno == ENOSPC) {
      ReportWatchLimit();
      Print(fmt::format("not watched: {}\n", folder));
    } else if (errno != ENOENT && errno != ENOTDIR) {
      Print(fmt::format("not watched: {}: {}\n", folder, std::strerror(errno)));
    }
    return false;
  }
  // inotify returns the same descriptor for a folder it already watches, so a failed insert means
  // a known folder; its path is refreshed in case it was reached under another name.
  auto [it, inserted] = folder_of_wd_.try_emplace(wd, folder);
  new_watch = inserted;
  if (!inserted) it->second = folder;
  return true;
}

// Walks with its own stack instead of recursion, so depth costs no call stack. An excluded or
// unwatchable folder is skipped with everything below it.
void DirectoryWatcher::WatchTree(const std::string& folder, bool report_new) {
  std::vector<std::string> pending{folder};
  while (!pending.empty()) {
    std::string current = std::move(pending.back());
    pending.pop_back();
    if (IsExcludedPath(WithoutSlash(current), settings_.exclude_folders)) continue;
    bool new_watch = false;
    // The watch comes before the listing: a file created in between is then found by an event, by
    // the listing or by both, but not missed.
    if (!AddWatch(current, new_watch)) continue;
    // Files of folders that were watched already are left out, or a repeated walk would add the
    // whole tree again.
    const bool report = report_new && new_watch;
    DIR* d = ::opendir(current.c_str());
    if (d == nullptr) continue;
    while (const dirent* entry = ::readdir(d)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = current + name;
      if (IsFolderEntry(path, entry->d_type)) {
        pending.push_back(path + "/");
      } else if (report && !IsExcludedPath(path, settings_.exclude_folders)) {
        Print(fmt::format("add:{}\n", path));
        OnFileChange(ChangeAction::kAdded, path);
      }
    }
    ::closedir(d);
  }
}

void DirectoryWatcher::HandleEvent(const inotify_event& event) {
  if (event.mask & IN_Q_OVERFLOW) {
    Print("buffer overflow\n");
    overflowed_ = true;
    return;
  }
  // The kernel has dropped this watch, for instance because the folder was deleted. This is where
  // deleted folders leave the map.
  if (event.mask & IN_IGNORED) {
    folder_of_wd_.erase(event.wd);
    return;
  }
  const auto it = folder_of_wd_.find(event.wd);
  // An unknown descriptor belongs to a watch already forgotten; an event without a name concerns
  // the watched folder itself.
  if (it == folder_of_wd_.end() || event.len == 0) return;
  const std::string path = it->second + std::string(event.name, ::strnlen(event.name, event.len));
  if (event.mask & IN_ISDIR) {
    HandleFolderEvent(event.mask, event.cookie, path + "/");  // folders are never recorded
    return;
  }
  const bool excluded = IsExcludedPath(path, settings_.exclude_folders);
  if (event.mask & IN_MOVED_FROM) {
    Print(fmt::format("rename_from:{}\n", path));
    // Held until the half with the same cookie arrives or FinishMoves gives it up.
    moves_[event.cookie] = PendingMove{path, false, excluded};
    return;
  }
  if (event.mask & IN_MOVED_TO) {
    Print(fmt::format("rename_to:{}\n", path));
    const auto old = moves_.find(event.cookie);
    std::string old_path;
    const bool paired = old != moves_.end();
    if (paired) {
      // A file coming from an excluded place still counts as renamed, but with an empty old path.
      if (!old->second.excluded) old_path = old->second.path;
      moves_.erase(old);
    }
    if (excluded) return;
    if (paired) {
      OnFileRename(old_path, path);
    } else {
      OnFileChange(ChangeAction::kAdded, path);  // moved in from outside the tree
    }
    return;
  }
  ChangeAction action;
  // A new file that is written and closed gives two records, an add here and a modify on closing.
  if (event.mask & IN_CREATE) {
    Print(fmt::format("add:{}\n", path));
    action = ChangeAction::kAdded;
  } else if (event.mask & IN_DELETE) {
    Print(fmt::format("delete:{}\n", path));
    action = ChangeAction::kDeleted;
  } else if (event.mask & IN_CLOSE_WRITE) {
    Print(fmt::format("modify:{}\n", path));
    action = ChangeAction::kModified;
  } else {
    return;
  }
  if (!excluded) OnFileChange(action, path);
}

void DirectoryWatcher::HandleFolderEvent(std::uint32_t mask, std::uint32_t cookie, const std::string& folder) {
  const bool excluded = IsExcludedPath(WithoutSlash(folder), settings_.exclude_folders);
  if (mask & IN_CREATE) {
    // Files may have been put into the new folder before its watch existed, so the walk reports
    // what it finds.
    WatchTree(folder, true);
  } else if (mask & IN_MOVED_FROM) {
    moves_[cookie] = PendingMove{folder, true, excluded};
  } else if (mask & IN_MOVED_TO) {
    const auto old = moves_.find(cookie);
    if (old == moves_.end() || old->second.excluded) {
      if (old != moves_.end()) moves_.erase(old);
      WatchTree(folder, true);  // new to the tree: its files too
      return;
    }
    // Watches follow the folder itself, so only the stored paths need changing.
    MoveWatches(old->second.path, folder);
    moves_.erase(old);
    // This must follow MoveWatches, as the watches are looked up by their new path.
    if (excluded) ForgetWatches(folder);
  }
}

// Without a second half the entry has left the tree. A file becomes a deletion; a folder loses its
// watches, which would otherwise keep reporting changes under the old path.
void DirectoryWatcher::FinishMoves() {
  for (const auto& [cookie, move] : moves_) {
    if (move.is_folder) {
      ForgetWatches(move.path);
    } else if (!move.excluded) {
      OnFileChange(ChangeAction::kDeleted, move.path);
    }
  }
  moves_.clear();
}

void DirectoryWatcher::MoveWatches(const std::string& from, const std::string& to) {
  for (auto& [wd, folder] : folder_of_wd_) {
    // With from "/d/a/" and to "/d/b/", "/d/a/x/" becomes "/d/b/x/"; the moved folder itself
    // becomes "/d/b/".
    if (StartsWith(folder, from)) folder = to + folder.substr(from.size());
  }
}

void DirectoryWatcher::ForgetWatches(const std::string& folder) {
  for (auto it = folder_of_wd_.begin(); it != folder_of_wd_.end();) {
    if (StartsWith(it->second, folder)) {
      ::inotify_rm_watch(fd_, it->first);
      // Removing a watch makes the kernel queue IN_IGNORED for it; that later erase finds nothing
      // and does no harm.
      it = folder_of_wd_.erase(it);
    } else {
      ++it;
    }
  }
}

bool DirectoryWatcher::DataWaiting() const {
  pollfd p{fd_, POLLIN, 0};
  // A timeout of 0 makes this a check that returns at once.
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void DirectoryWatcher::OnFileChange(ChangeAction action, const std::string& path) {
  const std::int32_t time = NowSeconds();
  if (AcceptsChange(settings_, path)) queue_.Queue(action, path, time, "");
}

void DirectoryWatcher::OnFileRename(const std::string& old_path, const std::string& new_path) {
  const std::int32_t time = NowSeconds();
  // The record carries the new path as its main path and the old one last, where other changes
  // pass an empty string.
  if (AcceptsRename(settings_, old_path, new_path)) queue_.Queue(ChangeAction::kRenamed, new_path, time, old_path);
}

}  // namespace watchd
