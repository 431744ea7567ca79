/*
 * Turns the command line into a Settings and decides from it which changed files are recorded.
 * ParseArguments puts a comma on both sides of the extension names, and AcceptsChange and
 * AcceptsRename rely on that form when they look an extension up. The comparison is byte for byte,
 * so "TXT" does not match "txt".
 */
#include "settings.h"

#include <fmt/format.h>

#include "console.h"
#include "text.h"

namespace watchd {
namespace {

bool ListHolds(const Settings& settings, const std::string& ext) {
  // The commas make only whole entries match: in ",txt,docx," the search for ",doc," finds
  // nothing.
  return settings.extension_list.find("," + ext + ",") != std::string::npos;
}

}  // namespace

std::optional<Settings> ParseArguments(int argc, const char* const* argv) {
  if (argc < 5) {
    Print(fmt::format("usage:{} inputdirs extension_names out_dir out_interval exclude_dirs\n",
                      argc > 0 ? argv[0] : "watchd"));
    return std::nullopt;
  }
  Settings s;
  // Paths stay the raw (UTF-8) bytes of the platform; nothing to convert.
  const std::string input = Base64Decode(argv[1]);
  Print(fmt::format("indir:{}\n", input));
  SplitCommaList(input, s.input_folders);

  s.extension_names = argv[2];

  s.out_folder = NormalizeDirPath(UnescapeField(Base64Decode(argv[3])));

  const std::int64_t interval = LeadingNumber(argv[4]);
  // LeadingNumber never exceeds the 32-bit maximum, so the cast keeps the value.
  s.interval_seconds = interval <= 0 ? kDefaultIntervalSeconds : static_cast<int>(interval);

  if (argc > 5) {
    SplitCommaList(Base64Decode(argv[5]), s.exclude_folders);
    for (std::string& folder : s.exclude_folders) {
      // IsExcludedPath expects the "/" right after the folder's last byte; "/a/b/" left as given
      // would not match "/a/b/c".
      folder = NormalizeDirPath(folder);
      Print(fmt::format("exclude: {}\n", folder));
    }
  }
  Print(fmt::format("outdir: {}\n", s.out_folder));
  Print(fmt::format("exts: {}\n", s.extension_names));
  s.extension_list = "," + s.extension_names + ",";
  return s;
}

bool AcceptsEveryFile(const Settings& settings) {
  return settings.extension_list == ",all," || settings.extension_list == ",ALL,";
}

bool AcceptsChange(const Settings& settings, const std::string& path) {
  if (AcceptsEveryFile(settings)) return true;
  const std::string ext = FileExtension(path);
  return !ext.empty() && ListHolds(settings, ext);
}

// One listed name is enough: with only "txt" listed, a.tmp renamed to a.txt is kept.
bool AcceptsRename(const Settings& settings, const std::string& old_path, const std::string& new_path) {
  if (AcceptsEveryFile(settings)) return true;
  const std::string old_ext = FileExtension(old_path);
  const std::string new_ext = FileExtension(new_path);
  if (old_ext.empty() && new_ext.empty()) return false;
  return ListHolds(settings, old_ext) || ListHolds(settings, new_ext);
}

}  // namespace watchd
