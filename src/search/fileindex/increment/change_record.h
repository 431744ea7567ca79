#pragma once
// The change-record files that watchd writes into the watchbox folder: one change per line,
// "action,path,time,extra" ended by CR LF, path fields escaped ("%25", "%2C", "%0D", "%0A" for
// "%", ",", CR and LF). Only names ending in ".done" are complete; their names carry the Unix
// seconds of writing, so ascending name order is the order of writing.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::fileindex::increment {

enum class ChangeAction { kCreated = 1, kDeleted = 2, kModified = 3, kRenamed = 4 };

struct ChangeRecord {
  ChangeAction action = ChangeAction::kCreated;
  std::string path;   // for a rename the new path
  std::string extra;  // for a rename the old path, possibly empty
};

// One line without its line end; none when it has not exactly four fields or another action.
std::optional<ChangeRecord> ParseChangeLine(std::string_view line);

// "%25", "%2C", "%0D" and "%0A" of a path field back to what they stand for; a "%" not followed
// by two hex digits stays.
std::string UnescapeField(std::string_view text);
// The reverse, for the folder lists handed to watchd.
std::string EscapeField(std::string_view text);

// The lines of a change-record file, without line ends. Reading ends at a line longer than
// kMaxLineBytes (the rest of that file is not applied; too_long is then set). None when the
// file cannot be opened.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;
std::optional<std::vector<std::string>> ReadChangeLines(const std::string& path, bool& too_long);

// The name of the last regular file of folder, in ascending byte order of the names, that ends
// in ".done" and is not in passed_over; empty when there is none or the folder cannot be read.
std::string GetMonitorFile(const std::string& folder, const std::set<std::string>& passed_over = {});

}  // namespace quorvel::fileindex::increment
