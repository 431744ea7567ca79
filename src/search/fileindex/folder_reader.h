#pragma once
// One open folder of the walk. Subfolders are opened relative to their parent without following
// a link, so a link never counts as a folder and a folder swapped for a link is not entered.
#include <dirent.h>
#include <sys/types.h>

#include <compare>
#include <string>
#include <vector>

#include "util/base/error.h"

namespace quorvel::fileindex {

struct FolderEntry {
  std::string name;
  bool is_folder = false;  // a real folder, not a link to one
};

// A folder's device and inode: the same folder reached twice (a bind mount) has the same one.
struct FolderIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  auto operator<=>(const FolderIdentity&) const = default;
};

class FolderHandle {
 public:
  // Opens a walk's starting folder (a link to a folder is followed here only).
  static Expected<FolderHandle> OpenRoot(const std::string& path);
  // Opens this folder's subfolder name; path names it in failures.
  Expected<FolderHandle> OpenChild(const std::string& name, const std::string& path) const;

  FolderHandle(FolderHandle&& other) noexcept : dir_(other.dir_), identity_(other.identity_) { other.dir_ = nullptr; }
  FolderHandle& operator=(FolderHandle&&) = delete;
  FolderHandle(const FolderHandle&) = delete;
  ~FolderHandle();

  FolderIdentity Identity() const { return identity_; }

  // The entries other than "." and "..", sorted by name in byte order; path names the folder in
  // failures.
  Expected<std::vector<FolderEntry>> ReadEntries(const std::string& path);

 private:
  FolderHandle(DIR* dir, FolderIdentity identity) : dir_(dir), identity_(identity) {}
  static Expected<FolderHandle> FromFd(int fd, const std::string& path);

  DIR* dir_;
  FolderIdentity identity_;
};

}  // namespace quorvel::fileindex
