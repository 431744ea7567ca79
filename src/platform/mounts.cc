/*
 * Reads the kernel's mount table and picks out the folders where disks are mounted.
 * ReadMountPoints loads the whole text, ParseMountInfo cuts it into lines, and ParseLine turns
 * each into a MountEntry or rejects it. Only then is the system asked, with stat, whether the
 * entry has a block device behind it and a folder as its mount point, so the parsing itself
 * depends on nothing but the text.
 */
#include "platform/mounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>

namespace quorvel::platform {
namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// Turns a backslash and three octal digits into one byte: "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a
// blank. A backslash without three such digits after it is copied as it is.
std::string Unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
        IsOctal(field[i + 3])) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// The fields are views into line, so they are valid only as long as its text. Runs of blanks yield
// no empty fields.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t start = line.find_first_not_of(' ', pos);
    if (start == std::string_view::npos) break;
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(start, end - start));
    pos = end;
  }
  return fields;
}

bool ParseDevice(std::string_view text, unsigned& major, unsigned& minor) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  auto a = std::from_chars(text.data(), text.data() + colon, major);
  auto b = std::from_chars(text.data() + colon + 1, text.data() + text.size(), minor);
  // Both numbers must fill their side of the colon: "8:1" gives 8 and 1, while "8x:1" and "8:" are
  // refused.
  return a.ec == std::errc() && a.ptr == text.data() + colon && b.ec == std::errc() &&
         b.ptr == text.data() + text.size();
}

// One line: id parent major:minor root mount-point options [optional...] - type source super.
bool ParseLine(std::string_view line, MountEntry& e) {
  auto f = SplitFields(line);
  // Six fixed fields, the dash and three after it make ten; this also keeps begin() + 6 in range.
  if (f.size() < 10) return false;
  // The number of optional fields varies, so the dash is searched for, starting after the fixed
  // fields, where a folder could itself be named "-".
  auto dash = std::find(f.begin() + 6, f.end(), "-");
  if (dash == f.end() || f.end() - dash < 3) return false;
  if (!ParseDevice(f[2], e.major, e.minor)) return false;
  e.root = Unescape(f[3]);
  e.mount_point = Unescape(f[4]);
  e.fs_type = Unescape(dash[1]);
  e.source = Unescape(dash[2]);
  return true;
}

bool OnBlockDevice(const MountEntry& e) {
  struct stat st {};
  // The kernel lists every block device number under /sys/dev/block; a file system with a
  // borrowed anonymous number (btrfs) still names its device node as the source.
  std::string sys = "/sys/dev/block/" + std::to_string(e.major) + ":" + std::to_string(e.minor);
  if (e.major != 0 && ::stat(sys.c_str(), &st) == 0) return true;
  // Only an absolute source is tried; a bare name such as "tmpfs" would be looked up in the
  // working folder.
  return !e.source.empty() && e.source[0] == '/' && ::stat(e.source.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

// Read with read(2): /proc files report a size of 0.
bool ReadAll(const char* path, std::string& out) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the file and counts as success; a negative count is an error, and out may
    // then hold part of the text.
    if (n <= 0) {
      ::close(fd);
      return n == 0;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> entries;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline is still parsed; the emptied text then ends the loop.
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    MountEntry e;
    if (ParseLine(line, e)) entries.push_back(std::move(e));
  }
  return entries;
}

Expected<std::vector<std::string>> ReadMountPoints(const std::string& mountinfo_path) {
  std::string text;
  if (!ReadAll(mountinfo_path.c_str(), text)) return Fail("cannot read " + mountinfo_path);
  std::vector<std::string> points;
  for (const auto& e : ParseMountInfo(text)) {
    // Only accepted points are in the list, so a rejected entry does not hide a later mount on the
    // same folder.
    if (std::find(points.begin(), points.end(), e.mount_point) != points.end()) continue;
    // A network or virtual file system is no disk, and a bind-mounted single file no folder.
    if (OnBlockDevice(e) && IsFolder(e.mount_point)) points.push_back(e.mount_point);
  }
  return points;
}

}  // namespace quorvel::platform
