#pragma once
// What watchd watches and where it writes, decoded from its five positional arguments before any
// thread starts and only read afterwards.
#include <optional>
#include <string>
#include <vector>

namespace watchd {

struct Settings {
  std::vector<std::string> input_folders;    // in argument order, not yet normalised
  std::string extension_names;               // the second argument as given
  std::string extension_list;                // "," + extension_names + ","
  std::string out_folder;                    // normalised, no trailing "/"
  int interval_seconds = 300;                // always positive
  std::vector<std::string> exclude_folders;  // each normalised
};

// Flush interval used when the argument is 0, negative or not a number.
inline constexpr int kDefaultIntervalSeconds = 300;

// Decodes the arguments (argv[0] is the program), printing what it decoded; none when there are
// fewer than four (the usage line is then printed).
std::optional<Settings> ParseArguments(int argc, const char* const* argv);

// True when every file is accepted (the extension list is exactly ",all," or ",ALL,").
bool AcceptsEveryFile(const Settings& settings);
// True when a file with this path is kept: every file, or its extension is in the list.
bool AcceptsChange(const Settings& settings, const std::string& path);
// True when a rename is kept: every file, or either name's extension is in the list.
bool AcceptsRename(const Settings& settings, const std::string& old_path, const std::string& new_path);

}  // namespace watchd
