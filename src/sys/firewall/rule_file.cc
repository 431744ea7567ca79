/*
 * Keeps firewall rules as a JSON document in one folder and guards it with an exclusive lock on
 * that folder. Open takes the lock and Close drops it; the reading and changing calls in between
 * do not check for it, so the caller has to open first. Each of them loads the document afresh,
 * and a change stores the whole document again, so the lock is what stops two writers from losing
 * each other's rules.
 */
#include "sys/firewall/rule_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "platform/home.h"
#include "sys/firewall/messages.h"
#include "util/fields/json.h"
#include "util/fs/atomic_write.h"
#include "util/fs/clean_path.h"
#include "util/fs/read_file.h"
#include "util/fs/sys_error.h"

namespace quorvel::sys::firewall {
namespace {

constexpr const char* kRulesKey = "Rules";
constexpr const char* kProfilesKey = "CurrentProfileTypes";
constexpr std::size_t kMaxFileBytes = 16u << 20;

// A rule's name: its text "Name", else "" (it then matches no name an operation asks for).
std::string NameOf(const nlohmann::ordered_json& rule) {
  std::string name;
  if (auto it = rule.find("Name"); rule.is_object() && it != rule.end()) fields::DecodeValue(*it, name);
  return name;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string RuleFolder() {
  if (std::string dir = Env("QUORVEL_FIREWALL_DIR"); !dir.empty()) return fs::CleanPath(dir);
  if (std::string config = Env("XDG_CONFIG_HOME"); !config.empty() && config[0] == '/')
    return fs::CleanPath(config + "/quorvel");
  if (std::string home = platform::HomeFolder(); !home.empty()) return fs::CleanPath(home + "/.config/quorvel");
  return {};
}

// An empty folder stays empty in both members; joined with the file name it would otherwise point
// at the root folder.
RuleFile::RuleFile(const std::string& folder)
    : folder_(folder.empty() ? "" : fs::CleanPath(folder)),
      path_(folder_.empty() ? "" : fs::CleanPath(folder_ + "/" + kRuleFileName)) {}

RuleFile::~RuleFile() { Close(); }

Expected<void> RuleFile::Open() {
  // flock belongs to the open descriptor, so a second open here would wait forever on the lock
  // this object already holds.
  Close();
  if (folder_.empty()) return Fail(msg::kNoFolder);
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) return Fail("mkdir " + folder_ + ": " + ec.message());
  // The lock sits on the folder because Store replaces the file, and a lock on a replaced file
  // would not keep out whoever opens the new one.
  const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fs::SysFail("open", folder_, errno);
  int rc;
  while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    // close may change errno, so the reason for the failed lock is saved first.
    const int err = errno;
    ::close(fd);
    return fs::SysFail("lock", folder_, err);
  }
  lock_fd_ = fd;
  return {};
}

void RuleFile::Close() {
  if (lock_fd_ >= 0) ::close(lock_fd_);  // closing the last descriptor releases the lock
  lock_fd_ = -1;
}

Expected<nlohmann::ordered_json> RuleFile::Load() const {
  auto bytes = fs::ReadSmallFile(path_, kMaxFileBytes, fs::Links::kFollow);
  if (!bytes) return tl::unexpected(bytes.error());
  if (!*bytes) return nlohmann::ordered_json{{kProfilesKey, kDefaultProfileTypes}, {kRulesKey, nlohmann::ordered_json::array()}};
  // A file that exists but has no bytes does not parse either, so it is refused, unlike a missing
  // one.
  auto doc = nlohmann::ordered_json::parse(**bytes, nullptr, /*allow_exceptions=*/false);
  // A file that is not ours is left alone: no operation may rewrite it and lose what it holds.
  if (doc.is_discarded() || !doc.is_object()) return fs::PathFail("read", path_, msg::kNotRuleFile);
  auto rules = doc.find(kRulesKey);
  if (rules == doc.end()) {
    // Callers use the array without a check, so a document without the key gets an empty one.
    doc[kRulesKey] = nlohmann::ordered_json::array();
  } else if (!rules->is_array()) {
    return fs::PathFail("read", path_, msg::kNotRuleFile);
  }
  return doc;
}

Expected<void> RuleFile::Store(const nlohmann::ordered_json& doc) const {
  return fs::WriteFileAtomically(path_, fields::DumpJson(doc), 0600);
}

Expected<std::int32_t> RuleFile::CurrentProfileTypes() {
  auto doc = Load();
  if (!doc) return tl::unexpected(doc.error());
  auto it = doc->find(kProfilesKey);
  std::int32_t profiles = kDefaultProfileTypes;
  if (it != doc->end()) fields::DecodeValue(*it, profiles);
  return profiles;
}

Expected<std::vector<std::string>> RuleFile::RuleNames() {
  auto doc = Load();
  if (!doc) return tl::unexpected(doc.error());
  std::vector<std::string> names;
  for (const auto& rule : (*doc)[kRulesKey]) names.push_back(NameOf(rule));
  return names;
}

Expected<void> RuleFile::Add(const Rule& rule) {
  auto doc = Load();
  if (!doc) return tl::unexpected(doc.error());
  (*doc)[kRulesKey].push_back(fields::ToJson(rule));
  return Store(*doc);
}

Expected<void> RuleFile::Remove(const std::string& name) {
  auto doc = Load();
  if (!doc) return tl::unexpected(doc.error());
  auto& rules = (*doc)[kRulesKey];
  for (auto it = rules.begin(); it != rules.end(); ++it) {
    if (NameOf(*it) == name) {
      // Erasing invalidates the iterator, so the loop ends here and a second rule of the same name
      // stays. Without a match nothing is written.
      rules.erase(it);
      return Store(*doc);
    }
  }
  return {};
}

}  // namespace quorvel::sys::firewall
