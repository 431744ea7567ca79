/*
 * Brings the rows of one category store into line with the setup through plain SQL statements.
 * SetUp must run before SyncConfig: the list of included folders starts empty, and an empty list
 * deletes every t_file row of the store. Rows are dropped by folder first and by type second, then
 * the survivors change their content status. The clean-up of t_content comes last because it works
 * on what the earlier steps leave behind: text whose t_file row is gone or name only. All
 * statements but the switch to pending wait on in_flight first.
 */
#include "search/fileindex/config_sync.h"

#include <algorithm>
#include <tuple>

#include "datastore/content_status.h"
#include "datastore/file_cati.h"
#include "search/fileindex/index_messages.h"
#include "util/fields/field.h"
#include "util/log/log.h"

namespace quorvel::fileindex {
namespace {

using datastore::Column;
using datastore::ContentStatus;

// One t_content row of the clean-up query.
struct Rid {
  std::int64_t rid = 0;
  static constexpr auto Fields() { return std::tuple{fields::Make("Rid", "rid", &Rid::rid)}; }
};

// The left join keeps text rows without a t_file partner, whose f.id is then null; an inner join
// would lose them. The limit is the same number as kCleanPage in the header, so the two change
// together.
constexpr const char* kCleanContentSql =
    "select c.rid as rid from t_content c left join t_file f on c.id = f.id "
    "where f.id is null or f.content_status = ? limit 300";
constexpr const char* kDeleteContentSql = "delete from t_content where rid = ?";

// The rows under a folder are those whose id starts with the folder and "/": in byte order they
// are exactly the ids from "<folder>/" up to, not including, "<folder>0" ('0' follows '/').
// Bytes compare exactly, so "%", "_" and letter case in a folder name mean only themselves.
struct PrefixRange {
  std::string low, high;
};

// For "/a/b" the range runs from "/a/b/" to "/a/b0": "/a/b/c" is inside, "/a/bc" sorts after it
// and "/a/b" itself sorts before it. A folder that already ends in "/" gets no second one.
PrefixRange RangeUnder(const std::string& folder) {
  std::string low = folder.ends_with('/') ? folder : folder + "/";
  std::string high = low;
  high.back() = '0';
  return {std::move(low), std::move(high)};
}

// An empty entry names no folder: with "/" appended it would stand for everything.
std::vector<std::string> NonEmpty(const std::vector<std::string>& folders) {
  std::vector<std::string> out;
  for (const auto& f : folders)
    if (!f.empty()) out.push_back(f);
  return out;
}

std::string Placeholders(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += i == 0 ? "?" : ",?";
  return out;
}

// The entries of list, in list order, that are among set.
std::vector<std::string> Among(const std::vector<std::string>& list, const std::vector<std::string>& set) {
  std::vector<std::string> out;
  for (const auto& e : list)
    if (std::find(set.begin(), set.end(), e) != set.end()) out.push_back(e);
  return out;
}

std::vector<datastore::Param> Params(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? "," : "") + texts[i];
  return out;
}

}  // namespace

void ConfigSync::SetUp(const config::SetupConfig& setup) {
  // A list made up of empty entries alone ends up as no folder at all.
  include_folders_ = NonEmpty(setup.IncludeFolders);
  include_folder_ = setup.IncludeFolder;
  exclude_folders_ = NonEmpty(setup.ExcludeFolders);
  include_name_types_ = setup.IncludeNameTypes;
  append_types_ = setup.AppendTypes;
  include_content_types_ = setup.IncludeContentTypes;
}

void ConfigSync::SyncConfig(std::string_view cati) {
  LOGD(msg::kSyncIndexStart, std::string(cati));
  DeleteOutOfScope(cati);
  SyncTypes(cati);
  LOGD(msg::kSyncIndexDone, std::string(cati));
}

void ConfigSync::DeleteOutOfScope(std::string_view cati) {
  // A row goes when it lies under no included folder, under an excluded folder, or is one.
  if (include_folders_.empty()) {
    // With no included folder no row is admitted, and the loop below would leave empty parentheses
    // in the statement.
    Run(cati, "delete from t_file", {});
    return;
  }
  std::string sql = "delete from t_file where (";
  std::vector<datastore::Param> params;
  for (std::size_t i = 0; i < include_folders_.size(); ++i) {
    PrefixRange range = RangeUnder(include_folders_[i]);
    sql += i == 0 ? "" : " and ";
    // Joined by "and", since one folder that holds the row is enough to keep it: with /a and /b
    // included, a row under /b fails the second test and stays.
    sql += "not (id >= ? and id < ?)";
    // Values are bound by position, so they are added in the order of the question marks.
    params.insert(params.end(), {std::move(range.low), std::move(range.high)});
  }
  sql += ")";
  for (const auto& folder : exclude_folders_) {
    PrefixRange range = RangeUnder(folder);
    // The range leaves out the excluded folder's own row, so its id is compared as well. Being
    // joined by "or", these terms win over the included folders: with /a included and /a/x
    // excluded, /a/x/f goes.
    sql += " or (id >= ? and id < ?) or id = ?";
    params.insert(params.end(), {std::move(range.low), std::move(range.high), folder});
  }
  Run(cati, sql, params);
}

void ConfigSync::SyncTypes(std::string_view cati) {
  const std::vector<std::string> exts = datastore::GetExtByCati(cati, append_types_);
  // The setup lists are not split by category; cutting them to this category's extensions lets an
  // empty result mean that none of its types is named.
  const std::vector<std::string> name_types = Among(include_name_types_, exts);
  const std::vector<std::string> content_types = Among(include_content_types_, exts);
  // Types named but not among the content types. A content type that is missing from the name
  // types does not survive either, as the deletion below looks at the name types alone.
  std::vector<std::string> name_only;
  for (const auto& t : name_types)
    if (std::find(content_types.begin(), content_types.end(), t) == content_types.end()) name_only.push_back(t);
  LOGD(msg::kExtsCati, Joined(exts));
  LOGD(msg::kContentFiltered, Joined(content_types));
  LOGD(msg::kOnlyName, Joined(name_only));
  LOGD(msg::kContentStrArr, Joined(content_types));
  LOGD(msg::kNameStrArr, Joined(name_types));

  if (cati == datastore::FileCati::kFolder) {
    // Folder rows carry no type of their own: only the switch decides.
    if (!include_folder_) Run(cati, "delete from t_file", {});
    return;
  }
  if (name_types.empty()) {
    Run(cati, "delete from t_file", {});
  } else {
    // The null test is needed because a null ext makes "not in" yield null rather than true, and
    // such a row would stay.
    Run(cati, "delete from t_file where ext is null or ext not in (" + Placeholders(name_types.size()) + ")",
        Params(name_types));
  }

  // Just these three categories go on to the status changes and the text clean-up.
  if (cati != datastore::FileCati::kCommonDoc && cati != datastore::FileCati::kOtherDoc &&
      cati != datastore::FileCati::kImage)
    return;
  if (!name_only.empty()) {
    // The first value is the new status, the second the one to skip, so rows that are already name
    // only are not written again.
    std::vector<datastore::Param> params{Column(ContentStatus::kNameOnly), Column(ContentStatus::kNameOnly)};
    for (const auto& t : name_only) params.emplace_back(t);
    Run(cati,
        "update t_file set content_status = ? where content_status != ? and ext in (" +
            Placeholders(name_only.size()) + ")",
        params);
  }
  if (!content_types.empty()) {
    // Only name-only rows go back to pending; a row with another status keeps it, so a type that
    // was a content type before causes no new extraction.
    std::vector<datastore::Param> params{Column(ContentStatus::kPending), Column(ContentStatus::kNameOnly)};
    for (const auto& t : content_types) params.emplace_back(t);
    // The switch to pending is the one statement that does not wait for remote requests.
    deps_.stores.StoreOf(cati).CommonRun(
        "update t_file set content_status = ? where content_status = ? and ext in (" +
            Placeholders(content_types.size()) + ")",
        params);
  }
  CleanContent(cati);
}

void ConfigSync::CleanContent(std::string_view cati) {
  LOGD(msg::kCleanContentStart, std::string(cati));
  // Each round asks from the start, since deleted rows no longer match: 650 stale rows come as
  // pages of 300, 300 and 50, and a fourth, empty page ends the loop.
  for (;;) {
    const std::vector<std::int64_t> rids = GetCleanContentRid(cati);
    if (rids.empty()) break;
    for (std::int64_t rid : rids) Run(cati, kDeleteContentSql, {rid});
  }
  LOGD(msg::kCleanContentDone, std::string(cati));
}

std::vector<std::int64_t> ConfigSync::GetCleanContentRid(std::string_view cati) {
  deps_.in_flight.WaitReq(deps_.clock);
  std::vector<Rid> rows;
  deps_.stores.StoreOf(cati).CommonSelect(kCleanContentSql, {Column(ContentStatus::kNameOnly)}, rows);
  std::vector<std::int64_t> rids;
  for (const Rid& r : rows) rids.push_back(r.rid);
  return rids;
}

void ConfigSync::Run(std::string_view cati, const std::string& sql, const std::vector<datastore::Param>& params) {
  deps_.in_flight.WaitReq(deps_.clock);
  deps_.stores.StoreOf(cati).CommonRun(sql, params);
}

}  // namespace quorvel::fileindex
