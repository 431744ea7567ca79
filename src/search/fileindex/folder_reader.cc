/*
 * Opens folders and lists their entries for the walk. OpenRoot and OpenChild differ in how they
 * get a descriptor, and FromFd turns it into a handle that owns the stream. The identity is read
 * from the open descriptor, not the path, so it belongs to the folder that is listed even if the
 * path changes meanwhile.
 */
#include "search/fileindex/folder_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/fs/sys_error.h"

namespace quorvel::fileindex {

// Takes over fd: it is closed here on failure, and otherwise by closedir in the destructor.
Expected<FolderHandle> FolderHandle::FromFd(int fd, const std::string& path) {
  if (fd < 0) return fs::SysFail("open", path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    int err = errno;
    ::close(fd);
    return fs::SysFail("stat", path, err);
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    int err = errno;
    ::close(fd);
    return fs::SysFail("open", path, err);
  }
  return FolderHandle(dir, FolderIdentity{st.st_dev, st.st_ino});
}

Expected<FolderHandle> FolderHandle::OpenRoot(const std::string& path) {
  return FromFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), path);
}

Expected<FolderHandle> FolderHandle::OpenChild(const std::string& name, const std::string& path) const {
  return FromFd(::openat(::dirfd(dir_), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), path);
}

FolderHandle::~FolderHandle() {
  if (dir_ != nullptr) ::closedir(dir_);
}

Expected<std::vector<FolderEntry>> FolderHandle::ReadEntries(const std::string& path) {
  std::vector<FolderEntry> entries;
  ::rewinddir(dir_);
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    struct dirent* e = ::readdir(dir_);
    if (e == nullptr) {
      if (errno != 0) return fs::SysFail("read", path, errno);
      break;
    }
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool is_folder = e->d_type == DT_DIR;
    // Some file systems report no type, so the entry is asked for it; if that fails it counts as
    // no folder.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      is_folder = ::fstatat(::dirfd(dir_), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back({std::move(name), is_folder});
  }
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace quorvel::fileindex
