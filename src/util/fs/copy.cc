/*
 * Copies one entry by its lstat type; folders list their names and send each back through the same
 * dispatch. The check against copying a folder into itself is made once, before anything is
 * created, and the recursion relies on it. The check for one file under two paths is made for each
 * file, on the open descriptors. The first failure travels up and ends the walk, leaving in place
 * what was already copied.
 */
#include "util/fs/copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "util/fs/clean_path.h"
#include "util/fs/messages.h"
#include "util/fs/sys_error.h"
#include "util/fs/unique_fd.h"
#include "util/fs/write_all.h"

namespace quorvel::fs {
namespace {

constexpr size_t kChunk = 1 << 16;

// Expects a cleaned path. "a/b" gives "a", "/a" gives "/" and "a" gives "."; "/" and "." give
// themselves, which is how callers see that they can climb no further.
std::string Parent(const std::string& clean) {
  auto slash = clean.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : clean.substr(0, slash);
}

// A folder ending in a slash, such as the root, gets no second one.
std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Inode numbers are unique only within one device, so both must match.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Climbs until stat finds something that exists, then creates the folders on the way back down.
// The mode applies to each folder made, less the umask; folders already there keep theirs.
Expected<void> MkdirAll(const std::string& path, mode_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return SysFail("mkdir", path, ENOTDIR);
  }
  std::string clean = CleanPath(path);
  std::string parent = Parent(clean);
  if (parent != clean) {
    if (auto r = MkdirAll(parent, mode); !r) return r;
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    // Saved because the stat below may overwrite errno.
    int err = errno;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};  // made meanwhile
    return SysFail("mkdir", path, err);
  }
  return {};
}

// True when target is the folder src or lies below it, by the real folders on disk (so neither
// a symbolic link nor ".." hides it). Only the part of target that exists can be inside.
bool TargetInsideFolder(const struct stat& src, const std::string& target) {
  std::string path = target;
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return false;
    // An absolute path lets both climbs below end at "/".
    path = std::string(cwd) + "/" + path;
  }
  path = CleanPath(path);
  struct stat st {};
  while (::stat(path.c_str(), &st) != 0 && path != "/") path = Parent(path);
  // With links resolved, dropping the last element at each step of the loop leads to the real
  // parent folder.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  std::string at = real;
  std::free(real);
  for (;;) {
    if (::stat(at.c_str(), &st) == 0 && SameFile(st, src)) return true;
    if (at == "/") return false;
    at = Parent(at);
  }
}

Expected<void> CopyFile(const std::string& source, const struct stat& src_st, const std::string& target) {
  if (!S_ISREG(src_st.st_mode)) return PathFail("copy", source, msg::kNotRegular);
  // O_NONBLOCK and the checks after opening keep a file swapped for a FIFO from blocking us.
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!in.ok()) return SysFail("open", source, errno);
  struct stat in_st {};
  // Taken from the descriptor, so the type, identity and mode used below belong to the file
  // actually being read.
  if (::fstat(in.get(), &in_st) != 0) return SysFail("stat", source, errno);
  if (!S_ISREG(in_st.st_mode)) return PathFail("copy", source, msg::kNotRegular);

  if (auto r = MkdirAll(Parent(CleanPath(target)), 0777); !r) return r;
  // Not truncated on open: a target that is the source itself must be found before any loss.
  UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
  if (!out.ok()) return SysFail("open", target, errno);
  struct stat out_st {};
  if (::fstat(out.get(), &out_st) != 0) return SysFail("stat", target, errno);
  if (SameFile(out_st, in_st)) return PathFail("copy", target, msg::kSameFile);
  if (!S_ISREG(out_st.st_mode)) return PathFail("copy", target, msg::kNotRegular);
  if (::ftruncate(out.get(), 0) != 0) return SysFail("truncate", target, errno);
  // The mode given to open is cut by the umask and ignored for an existing file, so it is set
  // explicitly. The descriptor stays writable even when the source's mode is read-only.
  if (::fchmod(out.get(), in_st.st_mode & 07777) != 0) return SysFail("chmod", target, errno);

  // In the kernel where the file systems allow it (no trip through our memory); the loop
  // below copies what is left otherwise.
  for (;;) {
    // Null offsets make the call advance both descriptors' own positions, so the read loop below
    // goes on exactly where this one stopped.
    ssize_t n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, std::size_t{1} << 30, 0);
    if (n < 0 && errno == EINTR) continue;
    // Neither zero nor an error is taken as the result here: the loop below finds out whether
    // anything is left and reports its own failures.
    if (n <= 0) break;
  }
  std::vector<char> buf(kChunk);
  for (;;) {
    ssize_t n = ::read(in.get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SysFail("read", source, errno);
    if (n == 0) return {};
    if (const int error = WriteAll(out.get(), std::string_view(buf.data(), static_cast<size_t>(n))); error != 0)
      return SysFail("write", target, error);
  }
}

Expected<void> CopyLink(const std::string& source, const std::string& target) {
  std::string text(256, '\0');
  for (;;) {
    ssize_t n = ::readlink(source.c_str(), text.data(), text.size());
    if (n < 0) return SysFail("readlink", source, errno);
    // readlink does not report truncation, so a completely filled buffer counts as too small: 255
    // bytes fit in the first 256, while 256 bytes cause a retry with 512.
    if (static_cast<size_t>(n) < text.size()) {
      text.resize(static_cast<size_t>(n));
      break;
    }
    text.resize(text.size() * 2);  // it may have been cut short
  }
  // The text is used unresolved, so a relative link is read from its new place. An existing target
  // is not replaced: symlink fails with EEXIST.
  if (::symlink(text.c_str(), target.c_str()) != 0) return SysFail("symlink", target, errno);
  return {};
}

Expected<std::vector<std::string>> SortedNames(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());  // glibc opens it close-on-exec
  if (dir == nullptr) return SysFail("open", folder, errno);
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure; only errno tells them apart, so it must
  // start at zero.
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  // Saved before closedir can change it.
  int err = errno;
  ::closedir(dir);
  if (err != 0) return SysFail("readdir", folder, err);
  std::sort(names.begin(), names.end());
  return names;
}

// Declared ahead because CopyFolder and CopyEntry call each other.
Expected<void> CopyEntry(const std::string& source, const std::string& target);

Expected<void> CopyFolder(const std::string& source, const struct stat& src_st, const std::string& target) {
  // Created writable for the owner: with a read-only source's mode set now, an ordinary user could
  // not fill it. A folder that already exists is merged into.
  if (auto r = MkdirAll(target, 0755); !r) return r;
  // The lambda catches the early returns, so the chmod below runs after a failed copy as well.
  auto result = [&]() -> Expected<void> {
    auto names = SortedNames(source);
    if (!names) return tl::unexpected(names.error());
    for (const auto& name : *names) {
      if (auto r = CopyEntry(Join(source, name), Join(target, name)); !r) return r;
    }
    return {};
  }();
  ::chmod(target.c_str(), src_st.st_mode & 07777);  // on every way out, as the source's
  return result;
}

Expected<void> CopyEntry(const std::string& source, const std::string& target) {
  struct stat st {};
  // lstat, not stat: a link must be seen as a link, or its target would be copied in its place.
  if (::lstat(source.c_str(), &st) != 0) return SysFail("lstat", source, errno);
  if (S_ISLNK(st.st_mode)) return CopyLink(source, target);
  if (S_ISDIR(st.st_mode)) return CopyFolder(source, st, target);
  return CopyFile(source, st, target);
}

}  // namespace

bool InsideFolder(const std::string& folder, const std::string& path) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return TargetInsideFolder(st, path);
}

// The last element itself is not created: "/a/b/c" makes "/a" and "/a/b".
Expected<void> MakeParentFolders(const std::string& path) { return MkdirAll(Parent(CleanPath(path)), 0777); }

Expected<void> Copy(const std::string& source, const std::string& target) {
  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0) return SysFail("lstat", source, errno);
  // Must come before CopyEntry creates the target, or the walk could meet its own output and
  // descend without end. A link to a folder is not checked, since only the link is copied.
  if (S_ISDIR(st.st_mode) && TargetInsideFolder(st, target)) return PathFail("copy", target, msg::kIntoItself);
  return CopyEntry(source, target);
}

}  // namespace quorvel::fs
