#pragma once
// Opening a shared file that another machine asked for: never blocking on a pipe or device,
// never following a link put in place after the path was checked.
#include <sys/stat.h>

#include <string>

#include "util/base/error.h"
#include "util/fs/unique_fd.h"

namespace quorvel::server::lan::controller {

struct OpenedFile {
  int fd = -1;  // owned by the caller
  struct stat st {};
};

// The open file and its status; fails with the system's error text.
Expected<OpenedFile> OpenShared(const std::string& resolved_path);

}  // namespace quorvel::server::lan::controller
