#pragma once
// Mounted file systems from /proc/self/mountinfo; the disks a user picks folders from are the
// mount points of file systems that live on a block device.
#include <string>
#include <string_view>
#include <vector>

#include "util/base/error.h"

namespace quorvel::platform {

struct MountEntry {
  unsigned major = 0, minor = 0;  // the file system's device number
  std::string root;               // the folder of the file system mounted here ("/" unless a bind)
  std::string mount_point;
  std::string fs_type;
  std::string source;
};

// The entries of a mountinfo text, with its octal escapes ("\040" for a blank, ...) decoded;
// malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// Mount points, in mount order and each once, of the file systems on a block device whose mount
// point is a folder; fails when the mountinfo file cannot be read.
Expected<std::vector<std::string>> ReadMountPoints(const std::string& mountinfo_path = "/proc/self/mountinfo");

}  // namespace quorvel::platform
