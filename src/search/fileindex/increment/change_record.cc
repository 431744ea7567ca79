/*
 * Finds, reads and decodes change-record files. GetMonitorFile picks a name, ReadChangeLines cuts
 * that file into lines, and ParseChangeLine takes one line apart. Fields are split before they are
 * unescaped, so an escaped comma inside a path is never taken for a separator.
 */
#include "search/fileindex/increment/change_record.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/fs/unique_fd.h"

namespace quorvel::fileindex::increment {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<ChangeRecord> ParseChangeLine(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    // A closing comma still gives a last, empty field: "1,/a%2Cb,0," has four fields, with path
    // "/a,b" and an empty extra.
    const std::size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (fields.size() != 4) return std::nullopt;
  ChangeRecord record;
  if (fields[0] == "1") {
    record.action = ChangeAction::kCreated;
  } else if (fields[0] == "2") {
    record.action = ChangeAction::kDeleted;
  } else if (fields[0] == "3") {
    record.action = ChangeAction::kModified;
  } else if (fields[0] == "4") {
    record.action = ChangeAction::kRenamed;
  } else {
    return std::nullopt;
  }
  record.path = UnescapeField(fields[1]);
  record.extra = UnescapeField(fields[3]);
  return record;
}

std::string UnescapeField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The length test comes first, so a "%" among the last two bytes is copied as it is. For "%2C"
    // the value is 2 * 16 + 12 = 44, a comma.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      // Skips both digits, so decoded text is not decoded again: "%252C" becomes "%2C", not a
      // comma.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string EscapeField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // "%" must be escaped too, or a name that really contains "%2C" would come back with a
      // comma.
      case '%': out += "%25"; break;
      case ',': out += "%2C"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<std::vector<std::string>> ReadChangeLines(const std::string& path, bool& too_long) {
  too_long = false;
  fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.ok()) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != '\n') {
        line += buffer[i];
        // The limit is checked per byte, which bounds the memory a file without line ends can
        // take. The unfinished line is dropped and the lines before it are returned.
        if (line.size() > kMaxLineBytes) {
          too_long = true;
          return lines;
        }
        continue;
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      line.clear();
    }
  }
  // A last line without LF is still delivered. Empty lines inside the file are kept as empty
  // strings.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string GetMonitorFile(const std::string& folder, const std::set<std::string>& passed_over) {
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return "";
  std::string last;
  while (const dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    // Names not above the best so far are skipped before their type is looked at, so the folder's
    // own order does not matter.
    if (!EndsWith(name, ".done") || passed_over.count(name) != 0 || name <= last) continue;
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      regular = ::lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) last = name;
  }
  ::closedir(d);
  return last;
}

}  // namespace quorvel::fileindex::increment
