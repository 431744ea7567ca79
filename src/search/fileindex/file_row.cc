/*
 * Builds the t_file rows of the name indexers, asks whether they are stored already and queues
 * their upserts. Rows are matched by the id from RowId within one category's store. The lookup by
 * id and time exists for one entry and for groups, and both must compare in the same way, or the
 * walk and the single-file path would disagree on what is current.
 */
#include "search/fileindex/file_row.h"

#include <algorithm>
#include <tuple>
#include <set>
#include <utility>

#include "datastore/content_status.h"
#include "datastore/count_row.h"
#include "search/fileindex/name_rules.h"
#include "util/fields/field.h"
#include "util/fs/clean_path.h"

namespace quorvel::fileindex {
namespace {

constexpr const char* kIsExistSql = " SELECT count(1) as total  from t_file where id = ? and modify_time=? ";
constexpr const char* kIsExistOnlyNameSql = " SELECT count(1) as total  from t_file where id = ?  ";
// content_status is overwritten as well, so a changed file of a content type goes back to pending
// even when its text was extracted before.
constexpr const char* kUpsertSql =
    "insert into t_file(id, file_name, modify_time, size, ext, md5, content_status) values(?, ?, ?, ?, ?, ?, ?) "
    "on conflict(id) do update set file_name = excluded.file_name, modify_time = excluded.modify_time, "
    "size = excluded.size, ext = excluded.ext, md5 = excluded.md5, content_status = excluded.content_status";

// The probes as a table joined to t_file on its unique id: the comparisons are those of
// kIsExistSql (bound values have no affinity, so the columns' affinities apply the same way).
std::string ExistingRowsSql() {
  std::string sql = "with probe(id, modify_time) as (values ";
  // One pair of placeholders per probe: 64 probes take 128 bound values, in the order id,
  // modify_time.
  for (std::size_t i = 0; i < kProbesPerQuery; ++i) sql += i == 0 ? "(?, ?)" : ", (?, ?)";
  sql += ") select probe.id as id, probe.modify_time as modify_time from probe join t_file on t_file.id = probe.id "
         "and t_file.modify_time = probe.modify_time";
  return sql;
}

// A probe that found its row (the probe's own values, as bound).
struct MatchedProbe {
  std::string Id;
  std::int64_t ModifyTime = 0;
  static constexpr auto Fields() {
    return std::tuple{fields::Make("Id", "id", &MatchedProbe::Id),
                      fields::Make("ModifyTime", "modify_time", &MatchedProbe::ModifyTime)};
  }
};

// A count query gives a row even when nothing matches, so the total decides; the empty test only
// guards front().
bool CountsAny(const datastore::Stores& stores, std::string_view cati, const char* sql,
               const std::vector<datastore::Param>& params) {
  std::vector<datastore::CountRow> rows;
  stores.StoreOf(cati).CommonSelect(sql, params, rows);
  return !rows.empty() && rows.front().Total > 0;
}

}  // namespace

std::string RowId(std::string_view path) { return fs::CleanPath(path); }

bool IsExist(const datastore::Stores& stores, const std::string& id, std::int64_t modify_time,
             std::string_view cati) {
  return CountsAny(stores, cati, kIsExistSql, {id, modify_time});
}

std::vector<bool> ExistingRows(const datastore::Stores& stores, const std::vector<StoredRowProbe>& probes,
                               std::string_view cati) {
  // Built once, on the first call, and shared by later ones; the text depends on nothing but
  // kProbesPerQuery.
  static const std::string sql = ExistingRowsSql();
  std::vector<bool> exists(probes.size(), false);
  std::vector<datastore::Param> params;
  std::vector<MatchedProbe> found;
  for (std::size_t first = 0; first < probes.size(); first += kProbesPerQuery) {
    const std::size_t end = std::min(probes.size(), first + kProbesPerQuery);
    params.clear();
    // A short last group repeats its first probe: the statement keeps one text.
    for (std::size_t i = 0; i < kProbesPerQuery; ++i) {
      // With 70 probes the second group has first = 64 and end = 70: slots 0 to 5 take probes 64
      // to 69, and slots 6 to 63 repeat probe 64.
      const StoredRowProbe& p = probes[first + i < end ? first + i : first];
      params.emplace_back(p.id);
      params.emplace_back(p.modify_time);
    }
    stores.StoreOf(cati).CommonSelect(sql, params, found);
    // The same id may be probed with two times: a probe matches by both.
    std::set<std::pair<std::string_view, std::int64_t>> matched;
    // The set holds views into the ids of found, so it must not outlive this round: the next query
    // reuses that vector.
    for (const MatchedProbe& row : found) matched.emplace(row.Id, row.ModifyTime);
    // Stops at end, so the repeated probes that fill a short group get no result of their own.
    for (std::size_t i = first; i < end; ++i) exists[i] = matched.count({probes[i].id, probes[i].modify_time}) != 0;
  }
  return exists;
}

bool IsExistOnlyName(const datastore::Stores& stores, const std::string& id, std::string_view cati) {
  return CountsAny(stores, cati, kIsExistOnlyNameSql, {id});
}

bean::FileInfo IndexFileInternalWithName(const NameEntry& entry, const std::vector<std::string>& content_types) {
  bean::FileInfo row;
  row.Id = RowId(entry.path);
  // name is a view into row.Id, which must stay unchanged until the last use of name.
  std::string_view name = LastElement(row.Id);
  row.FileName = std::string(name);
  // Keeps the closing slash: "/a/b.txt" has 8 bytes and its name 5, so the first 3, "/a/", remain.
  row.FullPath = row.Id.substr(0, row.Id.size() - name.size());
  row.IsFolder = entry.is_folder;
  row.ModifyTime = entry.modify_time;
  row.Md5.clear();
  if (entry.is_folder) {
    row.Ext = bean::kFolderExt;
    row.Size = 0;
    row.ContentStatus = Column(datastore::ContentStatus::kNameOnly);
  } else {
    row.Ext = entry.ext;
    row.Size = entry.size;
    // The content test takes the extension from the path itself, not from entry.ext, which holds
    // the matched name type.
    row.ContentStatus = Column(needContent(ExtWithDot(entry.path), content_types) ? datastore::ContentStatus::kPending
                                                                                 : datastore::ContentStatus::kNameOnly);
  }
  return row;
}

Expected<void> BatchIndexName(BatchRun& batch, const bean::FileInfo& row, std::string_view cati) {
  // The values follow the column list of kUpsertSql. FullPath and IsFolder have no column there; a
  // folder is told by its ext.
  return batch.AddSQLs(cati, kUpsertSql,
                       {row.Id, row.FileName, row.ModifyTime, row.Size, row.Ext, row.Md5, row.ContentStatus});
}

}  // namespace quorvel::fileindex
