#include "service/search.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "datastore/file_cati.h"
#include "service/category_query.h"
#include "service/duplicate_merge.h"
#include "service/search_keyword.h"
#include "service/search_labels.h"
#include "service/search_numbers.h"
#include "util/log/log.h"

namespace quorvel::service {
namespace {

namespace cati = datastore::FileCati;

// The only categories whose content tables receive text.
constexpr std::array<std::string_view, 3> kContentCandidates = {cati::kCommonDoc, cati::kOtherDoc, cati::kImage};

// The candidates that the caller named, in candidate order.
std::vector<std::string_view> ChosenCategories(bool has_content, const std::vector<std::string>& categories) {
  std::vector<std::string_view> chosen;
  auto pick = [&](std::string_view candidate) {
    if (std::find(categories.begin(), categories.end(), candidate) != categories.end()) chosen.push_back(candidate);
  };
  if (has_content) {
    for (auto c : kContentCandidates) pick(c);
  } else {
    for (auto c : datastore::kAllFileCatis) pick(c);
  }
  return chosen;
}

}  // namespace

bean::FileInfoList ComplexSearch(bean::SearchInfo& request, const std::vector<std::string>& categories) {
  const bool has_content = !parseKeyword(request.Keyword).terms.empty();
  const ContentMatch how = request.SearchSource == 0 ? ContentMatch::kFullText : ContentMatch::kSubstring;

  if (request.Count.empty()) request.Count = "100";
  // A "count" that is no number fails in the first category query.
  const std::int64_t wanted = ParseDecimal(request.Count).value_or(0);
  if (request.MaxSize == "0") request.MaxSize.clear();
  const bool single = !has_content && categories.size() == 1;

  // Rows of the sequence still to pass over before the page starts; none when "from" is no
  // number, which then fails in the first category query.
  std::optional<std::int64_t> skip = ParseDecimal(request.From.empty() ? "0" : request.From);

  const std::vector<std::string_view> chosen = ChosenCategories(has_content, categories);
  bean::FileInfoList result;
  std::int64_t sum = 0;
  bool total_set = false;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const std::string_view category = chosen[i];
    if (skip) request.From = std::to_string(*skip);
    bean::FileInfoList page = how == ContentMatch::kFullText ? ComplexSearchOneCatiByFts(request, category)
                                                             : ComplexSearchOneCati(request, category);
    const std::size_t fetched = page.FileInfos.size();
    if (skip && *skip > 0) {
      const bool more_to_search = i + 1 < chosen.size();
      if (fetched > 0) {
        *skip = 0;
      } else if (more_to_search) {
        *skip = std::max<std::int64_t>(0, *skip - CountOneCati(request, category, how));
      }
    }

    std::vector<bean::FileInfo> kept = RemoveDuplicate(std::move(page.FileInfos), request.MergeDuplicate, category);
    const auto kept_rows = static_cast<std::int64_t>(kept.size());
    result.FileInfos.insert(result.FileInfos.end(), std::make_move_iterator(kept.begin()),
                            std::make_move_iterator(kept.end()));
    request.Count = std::to_string(wanted - static_cast<std::int64_t>(result.FileInfos.size()));

    if (single) {
      result.Total = page.Total == static_cast<std::int64_t>(fetched) ? kept_rows : page.Total;
      total_set = true;
      break;
    }
    if (page.Total == -1) {
      result.Total = -1;
      total_set = true;
      break;
    }
    sum += kept_rows;
    if (sum >= wanted) {
      result.Total = -1;
      total_set = true;
      break;
    }
  }
  if (!total_set) result.Total = sum;
  LOGD(label::kSearchComplete);
  return result;
}

}  // namespace quorvel::service
