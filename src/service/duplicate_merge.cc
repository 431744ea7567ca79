/*
 * Groups a page's rows by MD5, marks all but the newest of each group, then drops the marked rows
 * and stamps the category on the rest. Grouping and marking run only for merge "1", but the
 * dropping loop runs either way, so a row that arrives already marked kNeedRemove is left out too.
 * Groups hold positions, so rows must not be reordered before marking ends.
 */
#include "service/duplicate_merge.h"

#include <map>

#include "service/search_labels.h"
#include "util/log/log.h"

namespace quorvel::service {
namespace {

// Row positions of each MD5 shared by rows flagged duplicate, in page order.
std::map<std::string, std::vector<std::size_t>> DuplicateGroups(const std::vector<bean::FileInfo>& rows) {
  std::map<std::string, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].Duplicate == 1 && !rows[i].Md5.empty()) groups[rows[i].Md5].push_back(i);
  return groups;
}

void MarkAllButNewest(std::vector<bean::FileInfo>& rows, const std::vector<std::size_t>& group) {
  if (group.size() < 2) return;
  std::size_t newest = group.front();
  for (std::size_t i : group) {
    // Every row is marked first and the newest is cleared after the loop. The strict comparison
    // lets the earlier position win a tie: times 5, 9, 9 keep the second row.
    rows[i].DupRemove = bean::kNeedRemove;
    if (rows[i].ModifyTime > rows[newest].ModifyTime) newest = i;
  }
  rows[newest].DupRemove.clear();
}

}  // namespace

std::vector<bean::FileInfo> RemoveDuplicate(std::vector<bean::FileInfo> rows, std::string_view merge,
                                            std::string_view category) {
  if (merge == "1") {
    const auto groups = DuplicateGroups(rows);
    for (const auto& [md5, group] : groups) {
      std::vector<std::string> ids;
      for (std::size_t i : group) ids.push_back(rows[i].Id);
      LOGD(label::kNeedRemove, md5, ids);
    }
    for (const auto& entry : groups) MarkAllButNewest(rows, entry.second);
  }

  std::vector<bean::FileInfo> kept;
  kept.reserve(rows.size());
  for (bean::FileInfo& row : rows) {
    if (row.DupRemove == bean::kNeedRemove) {
      LOGD(label::kNeedRemoveRow, row.Id);
      continue;
    }
    row.FileCati = std::string(category);
    kept.push_back(std::move(row));
  }
  return kept;
}

}  // namespace quorvel::service
