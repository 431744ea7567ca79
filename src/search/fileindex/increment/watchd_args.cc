/*
 * Builds watchd's arguments from MonitorArgs. Folder lists are escaped, joined and then encoded,
 * in that order, so that the commas between folders stay apart from those within names; extensions
 * are only joined.
 */
#include "search/fileindex/increment/watchd_args.h"

#include <openssl/evp.h>

#include "search/fileindex/increment/change_record.h"

namespace quorvel::fileindex::increment {
namespace {

std::string Base64(const std::string& bytes) {
  // Four characters for every three bytes begun, plus one for the NUL that EVP_EncodeBlock writes:
  // 4 bytes need 8 + 1 = 9, and the resize below cuts the NUL off again.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string Joined(const std::vector<std::string>& items, bool escape) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) text += ',';
    text += escape ? EscapeField(items[i]) : items[i];
  }
  return text;
}

}  // namespace

std::string ProcessPaths(const std::vector<std::string>& folders) { return Base64(Joined(folders, true)); }

std::vector<std::string> WatchdArgv(const std::string& watchbox, const MonitorArgs& args) {
  std::vector<std::string> excluded = args.excluded;
  excluded.push_back(watchbox);
  // With no flush_seconds, 10 minutes give 10 * 60 - 120 = 480 seconds; with flush_seconds at 30
  // the minutes are ignored.
  const std::int64_t interval = args.flush_seconds > 0 ? args.flush_seconds : args.interval_minutes * 60 - 120;
  return {watchbox + "/watchd",
          ProcessPaths(args.folders),
          Joined(args.extensions, false),
          ProcessPaths({watchbox}),
          std::to_string(interval),
          ProcessPaths(excluded)};
}

}  // namespace quorvel::fileindex::increment
