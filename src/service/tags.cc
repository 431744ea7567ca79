/*
 * Stores a file's tags and counts how often each tag is newly given. TagFile reads the stored list
 * first, because only tags missing from it may raise a count, then writes the counts through the
 * config store and the list through the category's store. GetTags searches the counted tags.
 */
#include "service/tags.h"

#include <algorithm>

#include "service/document.h"

namespace quorvel::service {
namespace {

// A new tag starts at 1. A known one meets the conflict on tag_value and gains 1, and excluded,
// the row just refused, supplies the new date.
constexpr const char* kUpsertTagSql =
    "insert into t_tag(tag_value, refer_num, refer_last_date) values(?, 1, ?) "
    "on conflict(tag_value) do update set refer_num = refer_num + 1, refer_last_date = excluded.refer_last_date";
constexpr const char* kSetTagsSql = "update t_file set tags = ? where id = ?";
constexpr const char* kSelectTagsSql =
    "select tag_value, refer_num, refer_last_date from t_tag where tag_value like ? "
    "order by refer_last_date desc limit ?";

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto lf = text.find('\n', start);
    out.push_back(text.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
    if (lf == std::string::npos) return out;
    start = lf + 1;
  }
}

}  // namespace

// {"a", "b"} becomes "\na\nb\n"; no tags give two line feeds.
std::string StoredTags(const std::vector<std::string>& tags) {
  std::string out = "\n";
  for (const std::string& tag : tags) out += tag + "\n";
  if (tags.empty()) out += "\n";
  return out;
}

void TagFile(const datastore::Stores& stores, const std::string& id, std::string_view cati,
             const std::vector<std::string>& tags, std::int64_t now) {
  datastore::SqliteStore& files = stores.StoreOf(cati);
  const Expected<bean::FileInfo> file = Document(stores, id, cati);
  if (!file) throw StoreError(file.error().text);

  // "\na\n" splits into "", "a" and "", and empty text into one "", so an empty tag is found here
  // and never counted.
  const std::vector<std::string> old = SplitLines(file->Tags);
  std::vector<datastore::CommonSQL> upserts;
  for (const std::string& tag : tags)
    if (std::find(old.begin(), old.end(), tag) == old.end()) upserts.push_back({kUpsertTagSql, {tag, now}});
  if (!upserts.empty()) stores.ConfigStore().BatchRun(upserts);
  files.CommonRun(kSetTagsSql, {StoredTags(tags), id});
}

std::vector<bean::Tag> GetTags(const datastore::Stores& stores, const std::string& keyword) {
  std::vector<bean::Tag> rows;
  stores.ConfigStore().CommonSelect(kSelectTagsSql, {"%" + keyword + "%", std::int64_t{kMaxTagsListed}}, rows);
  return rows;
}

}  // namespace quorvel::service
