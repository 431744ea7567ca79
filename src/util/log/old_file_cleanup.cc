/*
 * Scans the one folder that holds a log family and deletes its outdated daily files. A file goes
 * only if its name fits the pattern, it is not the one to keep and its modification time is before
 * the cutoff. Errors end the scan or skip the file without a report.
 */
#include "util/log/old_file_cleanup.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace quorvel::log::detail {
namespace {

bool IsDailyName(std::string_view name, std::string_view stem) {
  // The 9 is the dot plus eight digits: stem "app_all" (7) needs a 16-character name such as
  // "app_all.20220501". Checking the size first keeps the index below in range.
  if (name.size() != stem.size() + 9 || name.substr(0, stem.size()) != stem) return false;
  const std::string_view date = name.substr(stem.size() + 1);
  return name[stem.size()] == '.' && std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void RemoveOldLogFiles(const std::string& base, const std::string& keep,
                       std::chrono::system_clock::time_point cutoff) {
  namespace fs = std::filesystem;
  const std::size_t slash = base.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : base.substr(0, slash));
  const std::string stem = slash == std::string::npos ? base : base.substr(slash + 1);
  const std::string keep_name = fs::path(keep).filename().native();
  const auto cutoff_secs = std::chrono::system_clock::to_time_t(cutoff);

  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (name == keep_name || !IsDailyName(name, stem)) continue;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link is judged by its own time.
    if (::lstat(it->path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    if (st.st_mtime < cutoff_secs) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

}  // namespace quorvel::log::detail
