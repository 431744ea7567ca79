#include "service/category_query.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "datastore/count_row.h"
#include "service/search_labels.h"
#include "service/substring_plan.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace quorvel::service {
namespace {

using NameRead = datastore::SqliteStore::NameRead;

// Where a category's statements run: on the store, or inside the read that found the candidate
// rows (which shows the store exactly as the candidates were found).
struct Reader {
  datastore::SqliteStore& store;
  NameRead* listed = nullptr;

  template <typename T>
  void Select(const std::string& sql, const std::vector<datastore::Param>& params, std::vector<T>& out) const {
    if (listed != nullptr) {
      listed->CommonSelect(sql, params, out);
    } else {
      store.CommonSelect(sql, params, out);
    }
  }
};

std::int64_t RunCount(const Reader& reader, const std::string& sql, const std::vector<datastore::Param>& params) {
  std::vector<datastore::CountRow> rows;
  reader.Select(sql, params, rows);
  return rows.empty() ? 0 : rows.front().Total;
}

datastore::NameList::Terms TermsOf(const Keywords& keywords) {
  return {keywords.terms, keywords.joiner == kJoinOr};
}

// Candidates cost a rowid lookup each; SQL alone reads the newest-first index until the page
// is full, about page_end * rows / matches rows, or every row when all matches are counted.
// The list answers while its candidates are fewer than SQL's rows read would cost
// (a lookup costs about as much as 16 index rows).
std::size_t MaxCandidates(std::size_t rows, std::int64_t page_end, bool counts_all) {
  constexpr std::size_t kAlwaysWorth = 256;
  if (counts_all) return std::max(kAlwaysWorth, rows / 8);
  const double balance = std::sqrt(static_cast<double>(std::max<std::int64_t>(page_end, 1)) *
                                   static_cast<double>(rows) / 16.0);
  return std::max(kAlwaysWorth, static_cast<std::size_t>(balance));
}

// The candidate rows of the request's name and folder terms from the store's name list; none
// when there are no such terms, content terms decide, or the list cannot answer.
std::optional<NameRead> ListedRows(datastore::SqliteStore& store, const bean::SearchInfo& request,
                                   std::int64_t page_end, bool counts_all) {
  if (!parseKeyword(request.Keyword).terms.empty()) return std::nullopt;
  const Keywords names = parseKeyword(request.FileName);
  const Keywords folders = parseKeyword(request.FolderKeyword);
  if (names.terms.empty() && folders.terms.empty()) return std::nullopt;
  const std::size_t rows = store.NameListRows();
  if (rows == 0) return std::nullopt;
  return store.ReadNameCandidates({TermsOf(names), TermsOf(folders), MaxCandidates(rows, page_end, counts_all)});
}

// About how many tokens the tokenizer makes of the terms: one per CJK character (U+3000 and
// above, and U+2E80 to U+2FFF), one per run of other letters and digits.
std::size_t TokensOf(const Keywords& content) {
  std::size_t tokens = 0;
  for (const std::string& term : content.terms) {
    bool in_word = false;
    for (std::size_t i = 0; i < term.size(); ++i) {
      const auto byte = static_cast<unsigned char>(term[i]);
      if ((byte & 0xC0) == 0x80) continue;  // inside a character
      const bool wide = byte >= 0xE3 || (byte == 0xE2 && i + 1 < term.size() &&
                                         static_cast<unsigned char>(term[i + 1]) >= 0xBA);
      const bool word = !wide && (byte >= 0x80 || std::isalnum(byte));
      if (wide) ++tokens;
      if (word && !in_word) ++tokens;
      in_word = word;
    }
  }
  return std::max<std::size_t>(tokens, 1);
}

// Whether a one-token full-text query matches so many texts that reading t_file newest first
// fills the page sooner than joining and sorting every match. Newest first reads about
// page_end * rows / matches rows; each row with a text is tested against the query by its rowid
// (measured at some 50 joined matches a row), and with skips_textless a row without a text costs
// only a look at the text ids (about 3). The join reads every match. So newest first wins from
// sqrt(page_end * row cost * rows) matches. How many texts match is estimated from the newest
// texts (counting every match up to that point cost a fifth of the search). Queries of several
// tokens cost more a row, and counting their matches (phrase positions) costs about what the
// join saves: they always join.
bool MatchesMany(datastore::SqliteStore& store, const Keywords& content, std::int64_t page_end, bool skips_textless) {
  constexpr double kRowTestCost = 50;
  constexpr double kSkipCost = 3;
  constexpr std::int64_t kSampledTexts = 2048;
  if (TokensOf(content) != 1) return false;
  const StoreSizes sizes = SizesOf(store);
  if (sizes.Files <= 0 || sizes.Texts <= 0) return false;
  const auto rows = static_cast<double>(sizes.Files);
  const double texts = std::min(rows, static_cast<double>(sizes.Texts));
  const double cost_of_rows = skips_textless ? kSkipCost * rows + kRowTestCost * texts : kRowTestCost * rows;
  const double enough = std::sqrt(static_cast<double>(std::max<std::int64_t>(page_end, 1)) * cost_of_rows);
  if (enough > texts) return false;

  const std::int64_t sample_after = std::max<std::int64_t>(0, sizes.Texts - kSampledTexts);
  std::vector<datastore::CountRow> sampled;
  std::vector<datastore::CountRow> matched;
  store.CommonSelect("select count(1) as total from t_content where rid > ?", {sample_after}, sampled);
  store.CommonSelect(BuildMatchSampleSql(), {FtsQuery(content), sample_after}, matched);
  if (sampled.empty() || matched.empty() || sampled.front().Total <= 0) return false;
  const double share =
      static_cast<double>(matched.front().Total) / static_cast<double>(sampled.front().Total);
  return share * texts >= enough;
}

bean::FileInfoList SearchOneCati(const datastore::Stores& stores, const CategorySearch& search,
                                 std::string_view category, ContentMatch how) {
  const bean::SearchInfo& request = search.request;
  LOGD(label::kSearchInfo, fields::DumpJson(fields::ToJson(request)));
  QueryParts parts = BuildQueryParts(request, search.bounds, how, SubstringTest::kCheapestSame);
  const bool has_content = !parts.content.terms.empty();
  const std::int64_t limit = request.ContentFail == "1" ? kFailedContentRows : search.page.count;

  datastore::SqliteStore& store = stores.StoreOf(category);
  // Counted in before any read of this search begins and held until the page is read, so that
  // the text ids it tests stay a superset of what its snapshot holds.
  const bool substring = has_content && how == ContentMatch::kSubstring;
  std::optional<datastore::TextIds::Reading> text_ids = has_content ? store.ReadTextIds() : std::nullopt;
  std::optional<NameRead> listed = ListedRows(store, request, search.page.from + limit, search.count_all);
  if (listed) parts = RestrictedTo(std::move(parts), listed->rowids());
  if (has_content && how == ContentMatch::kFullText) {
    const FullTextPlan plan = search.full_text_plan;
    if (plan == FullTextPlan::kNewestFirst ||
        (plan == FullTextPlan::kByMatchCount && MatchesMany(store, parts.content, search.page.from + limit, text_ids.has_value()))) {
      parts = NewestFirstOverFullText(std::move(parts));
      if (text_ids) parts = OnlyRowsThatMayHaveText(std::move(parts));
    }
  }
  if (substring) {
    const SubstringPlan plan = search.substring_plan;
    if (plan == SubstringPlan::kTextsFirst ||
        (plan == SubstringPlan::kByMatchShare &&
         !NewestFirstPays(store, parts.content, search.page.from + limit, text_ids.has_value()))) {
      parts = TextsFirstOverSubstring(std::move(parts));
    } else if (text_ids) {
      parts = OnlyRowsThatMayHaveText(std::move(parts));
    }
  }
  const Reader reader{store, listed ? &*listed : nullptr};

  const bool with_fragment = request.ShowAbstract && has_content;
  const std::int64_t abstract_size = with_fragment ? search.abstract_size : 0;
  const PageStatement page = BuildPageStatement(parts, how, with_fragment, abstract_size, limit, search.page.from);
  LOGD(label::kSearchSql, page.sql);

  bean::FileInfoList out;
  reader.Select(page.sql, page.params, out.FileInfos);

  const auto rows = static_cast<std::int64_t>(out.FileInfos.size());
  out.Total = -1;
  if (!has_content && rows >= limit && !search.count_all) {
    out.Total = rows;
  } else if (!has_content && rows >= limit) {
    const std::string count_sql = BuildCountSql(parts);
    LOGD(label::kCountSql, count_sql);
    out.Total = RunCount(reader, count_sql, parts.params);
  }
  if (out.Total == -1 && rows < limit) out.Total = rows;
  LOGD(label::kSearchComplete);
  return out;
}

}  // namespace

bean::FileInfoList ComplexSearchOneCatiByFts(const datastore::Stores& stores, const CategorySearch& search,
                                             std::string_view category) {
  return SearchOneCati(stores, search, category, ContentMatch::kFullText);
}

bean::FileInfoList ComplexSearchOneCati(const datastore::Stores& stores, const CategorySearch& search,
                                        std::string_view category) {
  return SearchOneCati(stores, search, category, ContentMatch::kSubstring);
}

std::int64_t CountOneCati(const datastore::Stores& stores, const CategorySearch& search, std::string_view category,
                          ContentMatch how) {
  QueryParts parts = BuildQueryParts(search.request, search.bounds, how, SubstringTest::kCheapestSame);
  // Counting every match reads every text either way; text first reads t_file only for matches.
  if (how == ContentMatch::kSubstring && !parts.content.terms.empty()) parts = TextsFirstOverSubstring(std::move(parts));
  datastore::SqliteStore& store = stores.StoreOf(category);
  std::optional<NameRead> listed = ListedRows(store, search.request, 0, true);
  if (listed) parts = RestrictedTo(std::move(parts), listed->rowids());
  const std::string sql = BuildCountSql(parts);
  LOGD(label::kCountSql, sql);
  return RunCount(Reader{store, listed ? &*listed : nullptr}, sql, parts.params);
}

}  // namespace quorvel::service
