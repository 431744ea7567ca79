#include "service/fileop.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "datastore/count_row.h"
#include "datastore/file_cati.h"
#include "datastore/row_sql.h"
#include "service/messages.h"
#include "util/fs/clean_path.h"
#include "util/fs/copy.h"
#include "util/fs/hash.h"
#include "util/fs/messages.h"
#include "util/fs/sys_error.h"
#include "util/log/log.h"

namespace quorvel::service {
namespace {

using datastore::CommonSQL;
using datastore::SqliteStore;

constexpr const char* kMd5Sql = "select md5, size, modify_time from t_file where id = ? limit 1";
constexpr const char* kDeleteFileRowSql = "delete from t_file where id = ?";
constexpr const char* kDeleteContentRowSql = "delete from t_content where id = ?";
constexpr const char* kCountMd5Sql = "select count(1) as total from t_file where md5 = ?";
constexpr const char* kSetDuplicateSql = "update t_file set duplicate = ? where md5 = ?";
constexpr const char* kStoreMd5Sql = "update t_file set md5 = ? where id = ?";
constexpr const char* kRekeyFileIdSql = "update t_file set id = ? where id = ?";
constexpr const char* kRekeyContentSql = "update t_content set id = ? where id = ?";
// Rows below a folder: ids from "<folder>/" up to, not including, "<folder>0" ('0' follows '/').
constexpr const char* kBelowSql = "select id from t_file where id >= ? and id < ?";

struct Md5Row {
  std::string Md5;
  std::int64_t Size = 0;
  std::int64_t ModifyTime = 0;
  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Md5", "md5", &Md5Row::Md5), Make("Size", "size", &Md5Row::Size),
                      Make("ModifyTime", "modify_time", &Md5Row::ModifyTime)};
  }
};

struct IdRow {
  std::string Id;
  static constexpr auto Fields() { return std::tuple{fields::Make("Id", "id", &IdRow::Id)}; }
};

std::optional<Md5Row> RowOf(SqliteStore& store, const std::string& id) {
  std::vector<Md5Row> rows;
  store.CommonSelect(kMd5Sql, {id}, rows);
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

// Sets the duplicate flag of every row with that MD5 from how many rows share it.
void RecountMd5(SqliteStore& store, const std::string& md5) {
  std::vector<datastore::CountRow> counted;
  store.CommonSelect(kCountMd5Sql, {md5}, counted);
  const std::int64_t total = counted.empty() ? 0 : counted.front().Total;
  LOGD(msg::kTotalLabel, total);
  if (total == 1) store.CommonRun(kSetDuplicateSql, {std::int64_t{0}, md5});
  if (total > 1) store.CommonRun(kSetDuplicateSql, {std::int64_t{1}, md5});
}

// The cleaned path, or a failure for a path that is not absolute.
Expected<std::string> Absolute(const std::string& path) {
  if (path.empty() || path.front() != '/') return Fail(msg::kNotAbsolute + path);
  return fs::CleanPath(path);
}

std::optional<struct stat> StatOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string LastElement(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What the target rules decide before anything is copied or moved.
enum class TargetStep { kGoOn, kNothingToDo };

// The shared first steps of move and copy: the source must exist; a folder never goes into
// itself; an existing target is refused, is the source itself, or is removed when forced.
Expected<TargetStep> PrepareTarget(const datastore::Stores& stores, const std::string& source,
                                   const std::string& target, bool force, std::string_view cati) {
  const std::optional<struct stat> src = StatOf(source);
  if (!src) return Fail(msg::kSourceMissing);
  const std::optional<struct stat> existing = StatOf(target);
  if (existing) {
    if (!force) return Fail(msg::kTargetExists);
    if (SameFile(*src, *existing)) return TargetStep::kNothingToDo;
  }
  if (S_ISDIR(src->st_mode) && fs::InsideFolder(source, target))
    return fs::PathFail("move", target, fs::msg::kIntoItself);
  if (existing) {
    const Expected<void> removed = DeleteFile(stores, target, cati);
    if (!removed && StatOf(target)) return Fail(msg::kTargetNotRemoved);
  }
  return TargetStep::kGoOn;
}

// rename(2) that never replaces what appeared at target meanwhile, where the file system can
// tell; errno is left as the call set it.
bool RenameNoReplace(const std::string& source, const std::string& target) {
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  return ::rename(source.c_str(), target.c_str()) == 0;
}

// Removes a moved source once its copy is complete: a file, or a whole folder tree.
Expected<void> RemoveMovedSource(const std::string& source) {
  std::error_code ec;
  std::filesystem::remove_all(source, ec);
  if (ec) return fs::SysFail("remove", source, ec.value());
  return {};
}

Expected<void> MoveOnDisk(const std::string& source, const std::string& target) {
  if (auto made = fs::MakeParentFolders(target); !made) return made;
  if (RenameNoReplace(source, target)) return {};
  if (errno != EXDEV) return fs::SysFail("rename", source, errno);
  // Another file system: copy, then remove the source.
  if (auto copied = fs::Copy(source, target); !copied) return copied;
  return RemoveMovedSource(source);
}

// The statements that give the rows below a moved folder their new ids, in one store.
void RekeyBelow(SqliteStore& store, const std::string& source, const std::string& target,
                std::vector<CommonSQL>& sqls) {
  std::vector<IdRow> rows;
  store.CommonSelect(kBelowSql, {source + "/", source + "0"}, rows);
  for (const IdRow& row : rows) {
    const std::string moved = target + row.Id.substr(source.size());
    sqls.push_back({kDeleteFileRowSql, {moved}});
    sqls.push_back({kRekeyFileIdSql, {moved, row.Id}});
    sqls.push_back({kDeleteContentRowSql, {moved}});
    sqls.push_back({kRekeyContentSql, {moved, row.Id}});
  }
}

struct Paths {
  std::string source;
  std::string target;
};

// The shared first steps of move and copy: both paths cleaned and logged, then PrepareTarget.
// None when there is nothing to do.
Expected<std::optional<Paths>> FirstSteps(const datastore::Stores& stores, const std::string& source_in,
                                          const std::string& target_in, bool force, std::string_view cati,
                                          const char* label) {
  const Expected<std::string> source = Absolute(source_in);
  if (!source) return tl::unexpected(source.error());
  const Expected<std::string> target = Absolute(target_in);
  if (!target) return tl::unexpected(target.error());
  LOGD(label, *source, " ", *target);
  const Expected<TargetStep> step = PrepareTarget(stores, *source, *target, force, cati);
  if (!step) return tl::unexpected(step.error());
  if (*step == TargetStep::kNothingToDo) return std::nullopt;
  return Paths{*source, *target};
}

}  // namespace

Expected<void> DeleteFile(const datastore::Stores& stores, const std::string& path_in, std::string_view cati) {
  SqliteStore& store = stores.StoreOf(cati);
  const Expected<std::string> path = Absolute(path_in);
  if (!path) return tl::unexpected(path.error());
  if (!StatOf(*path)) return Fail(msg::kSourceMissing);

  const std::optional<Md5Row> row = RowOf(store, *path);
  const std::string md5 = row ? row->Md5 : "";
  const int removed = ::remove(path->c_str());
  const int err = errno;
  LOGD(msg::kMd5Label, md5);
  if (removed != 0) return fs::SysFail("remove", *path, err);
  store.BatchRun(datastore::DeleteRowSqls(*path));
  if (!md5.empty()) RecountMd5(store, md5);
  return {};
}

Expected<void> MoveFile(const datastore::Stores& stores, const std::string& source_in, const std::string& target_in,
                        bool force, std::string_view cati) {
  SqliteStore& store = stores.StoreOf(cati);
  const Expected<std::optional<Paths>> paths = FirstSteps(stores, source_in, target_in, force, cati, msg::kMoveFileLabel);
  if (!paths) return tl::unexpected(paths.error());
  if (!*paths) return {};
  const std::string& source = (*paths)->source;
  const std::string& target = (*paths)->target;
  const bool folder = [&] {
    struct stat st {};
    return ::lstat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }();
  if (auto moved = MoveOnDisk(source, target); !moved) return moved;

  const std::optional<struct stat> now = StatOf(target);
  const std::int64_t modify_time = now ? static_cast<std::int64_t>(now->st_mtime) : 0;
  store.BatchRun(datastore::MoveRowSqls(source, target, LastElement(target), modify_time));
  if (folder) {
    for (std::string_view each : datastore::kAllFileCatis) {
      SqliteStore& s = stores.StoreOf(each);
      std::vector<CommonSQL> sqls;
      RekeyBelow(s, source, target, sqls);
      s.BatchRun(sqls);
    }
  }
  return {};
}

Expected<void> CopyFile(const datastore::Stores& stores, const std::string& source_in, const std::string& target_in,
                        bool force, std::string_view cati) {
  SqliteStore& store = stores.StoreOf(cati);
  const Expected<std::optional<Paths>> paths = FirstSteps(stores, source_in, target_in, force, cati, msg::kCopyFileLabel);
  if (!paths) return tl::unexpected(paths.error());
  if (!*paths) return {};
  const std::string& source = (*paths)->source;
  const std::string& target = (*paths)->target;

  // The row's digest stands while the file keeps the size and time it was hashed at (the walk
  // clears it when they change); otherwise the file is hashed again.
  std::string md5;
  const std::optional<Md5Row> row = RowOf(store, source);
  const std::optional<struct stat> src = StatOf(source);
  if (row && !row->Md5.empty() && src && row->Size == src->st_size && row->ModifyTime == src->st_mtime) {
    md5 = row->Md5;
  } else if (Expected<std::string> hashed = fs::HashFileMd5(source); hashed) {
    md5 = *hashed;
    store.CommonRun(kStoreMd5Sql, {md5, source});
  }
  if (auto copied = fs::Copy(source, target); !copied) return copied;
  if (!md5.empty()) RecountMd5(store, md5);
  return {};
}

}  // namespace quorvel::service
