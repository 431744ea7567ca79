/*
 * Runs one search over several category stores and joins their rows into a single page.
 * ComplexSearch splits the keyword to decide which categories qualify, then SearchChosen visits
 * them in candidate order. Two amounts carry over from one category to the next: the rows still to
 * skip and the rows still wanted. Paging is parsed before the first query, so a refused number
 * stops the search before any category is read.
 */
#include "service/search.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "datastore/file_cati.h"
#include "service/category_query.h"
#include "service/duplicate_merge.h"
#include "service/search_keyword.h"
#include "service/search_labels.h"
#include "service/search_numbers.h"
#include "util/base/error.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace quorvel::service {
namespace {

namespace cati = datastore::FileCati;

// The only categories whose content tables receive text.
constexpr std::array<std::string_view, 3> kContentCandidates = {cati::kCommonDoc, cati::kOtherDoc, cati::kImage};

// The candidates that the caller named, in candidate order.
std::vector<std::string_view> ChosenCategories(bool has_content, const std::vector<std::string>& categories) {
  // The result follows the candidates, not the caller's list: a name given twice is picked once
  // and an unknown one is ignored.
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

// Paging that cannot be bound fails the search as a failing statement would; a page larger than
// the maximum is cut to it.
SearchNumbers NumbersOrRefuse(const bean::SearchInfo& request, std::int64_t max_count) {
  Expected<SearchNumbers> numbers = ParseSearchNumbers(request, max_count);
  if (!numbers) {
    LOGE(label::kSearchInfo, fields::DumpJson(fields::ToJson(request)), numbers.error());
    throw StoreError(numbers.error().text);
  }
  return *numbers;
}

// The configured fragment size, read only when fragments will be made.
std::int64_t AbstractSizeFor(const SearchDeps& deps, const bean::SearchInfo& request, bool has_content) {
  if (!request.ShowAbstract || !has_content) return 0;
  const std::int64_t size = deps.setup.GetSetup().AbstractSize;
  LOGD(label::kAbstractSize, size);
  return size;
}

// The chosen categories' rows, in order, until the page is full.
bean::FileInfoList SearchChosen(const SearchDeps& deps, const bean::SearchInfo& request,
                                const std::vector<std::string_view>& chosen, bool has_content, bool single) {
  const ContentMatch how = request.SearchSource == 0 ? ContentMatch::kFullText : ContentMatch::kSubstring;
  const SearchNumbers numbers = NumbersOrRefuse(request, deps.max_count);
  const std::int64_t wanted = numbers.page.count;
  // Rows of the sequence still to pass over before the page starts.
  std::int64_t skip = numbers.page.from;
  // The page stays empty here because its two numbers change with each category.
  CategorySearch search{request, numbers.bounds, {}, AbstractSizeFor(deps, request, has_content), single,
                        deps.full_text_plan, deps.substring_plan};

  bean::FileInfoList result;
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const std::string_view category = chosen[i];
    // Only kept rows reduce what is wanted: with 100 wanted and 30 fetched but 28 kept, the next
    // category is asked for 72.
    search.page = {skip, wanted - static_cast<std::int64_t>(result.FileInfos.size())};
    bean::FileInfoList page = how == ContentMatch::kFullText ? ComplexSearchOneCatiByFts(deps.stores, search, category)
                                                             : ComplexSearchOneCati(deps.stores, search, category);
    // Taken before the rows are moved into RemoveDuplicate, since the skip and the total both
    // depend on the unmerged number.
    const std::size_t fetched = page.FileInfos.size();
    if (skip > 0) {
      const bool more_to_search = i + 1 < chosen.size();
      if (fetched > 0) {
        // A row came back, so the page starts inside this category and the next one is read from
        // its first row.
        skip = 0;
      } else if (more_to_search) {
        // An empty page may mean that the category lies wholly before the start. With 25 to skip
        // and 20 matches here, 5 remain for the next category. The count is spared when no
        // category follows.
        skip = std::max<std::int64_t>(0, skip - CountOneCati(deps.stores, search, category, how));
      }
    }

    std::vector<bean::FileInfo> kept = RemoveDuplicate(std::move(page.FileInfos), request.MergeDuplicate, category);
    const auto kept_rows = static_cast<std::int64_t>(kept.size());
    result.FileInfos.insert(result.FileInfos.end(), std::make_move_iterator(kept.begin()),
                            std::make_move_iterator(kept.end()));

    if (single) {
      // When the page held every match, the total shrinks with the merge: 10 fetched of 10 with 2
      // merged away gives 8. A total of 250 with 100 fetched stays 250.
      result.Total = page.Total == static_cast<std::int64_t>(fetched) ? kept_rows : page.Total;
      return result;
    }
    // A category's own -1 ends the search and is passed on with the rows gathered so far.
    if (page.Total == -1) {
      result.Total = -1;
      return result;
    }
    sum += kept_rows;
    if (sum >= wanted) {
      result.Total = -1;
      return result;
    }
  }
  result.Total = sum;
  return result;
}

}  // namespace

bean::FileInfoList ComplexSearch(const SearchDeps& deps, const bean::SearchInfo& request,
                                 const std::vector<std::string>& categories) {
  // Terms decide, not the raw text: a keyword of blanks or a lone "|" has none and counts as no
  // content search.
  const bool has_content = !parseKeyword(request.Keyword).terms.empty();
  const std::vector<std::string_view> chosen = ChosenCategories(has_content, categories);
  bean::FileInfoList result;
  // Nothing to search: nothing read, so nothing refused either.
  if (!chosen.empty()) {
    // This looks at the caller's list, so one valid name beside an unknown one is not single.
    const bool single = !has_content && categories.size() == 1;
    result = SearchChosen(deps, request, chosen, has_content, single);
  }
  LOGD(label::kSearchComplete);
  return result;
}

}  // namespace quorvel::service
