// Every kind of request gives the same reply through ComplexSearch as through the reference: the
// search as it was before the stores got their newest-first index, before totals were counted
// only when the reply needs them and before name and folder terms took their candidates from
// the stores' name lists (its SQL forbids t_file's indexes, so the rows come from a scan and a
// sort, every row is tested with LIKE, and every full page counts all its matches).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "datastore/count_row.h"
#include "search_fixture.h"
#include "service/category_query_sql.h"
#include "service/duplicate_merge.h"
#include "service/search.h"
#include "service/search_keyword.h"
#include "util/fields/json.h"

namespace quorvel::service {
namespace {

using bean::FileInfoList;
using bean::SearchInfo;
using testing::SearchStoresTest;

// The order matters: categories are searched one after another in this sequence, and a page runs
// on from one into the next.
const std::vector<std::string> kNine = {"commondoc", "otherdoc", "audio", "video",  "archive",
                                        "folder",    "image",    "execute", "others"};

// ---- the reference: the former query of one category and the former sequence of categories.

std::string Unindexed(std::string tables) {
  // Only a table list that starts with this text is changed; any other is returned as it came, and
  // its query could then use an index.
  const std::string from = "t_file f";
  if (tables.rfind(from, 0) == 0) tables.replace(0, from.size(), "t_file f not indexed");
  return tables;
}

// Runs one page of one category. A Total of -1 means the number of matches is not known. A short
// page sets Total to its own rows, a full page without content terms counts all matches, and a
// full page with content terms stays at -1. For limit 20, 7 rows give 7, while 20 rows give the
// count or -1.
FileInfoList ReferenceOneCati(const datastore::Stores& stores, const SearchInfo& request, const SearchNumbers& n,
                              SearchPage page, std::int64_t abstract_size, std::string_view cati, ContentMatch how) {
  QueryParts parts = BuildQueryParts(request, n.bounds, how);
  parts.tables = Unindexed(parts.tables);
  const bool has_content = !parts.content.terms.empty();
  // Requests for failed content get a fixed number of rows, whatever page size they ask for. The
  // tests for a full page below compare with this limit and not with page.count.
  const std::int64_t limit = request.ContentFail == "1" ? kFailedContentRows : page.count;
  // A fragment is cut from matched text, so without content terms the flag has no effect and the
  // size passed is 0.
  const bool with_fragment = request.ShowAbstract && has_content;
  const PageStatement stmt =
      BuildPageStatement(parts, how, with_fragment, with_fragment ? abstract_size : 0, limit, page.from);
  FileInfoList out;
  auto& store = stores.StoreOf(cati);
  store.CommonSelect(stmt.sql, stmt.params, out.FileInfos);
  const auto rows = static_cast<std::int64_t>(out.FileInfos.size());
  out.Total = -1;
  // This has to come before the short-page rule: a count found here replaces the -1, and the line
  // below then leaves it alone.
  if (!has_content && rows >= limit) {
    std::vector<datastore::CountRow> count;
    store.CommonSelect(BuildCountSql(parts), parts.params, count);
    out.Total = count.empty() ? 0 : count.front().Total;
  }
  if (out.Total == -1 && rows < limit) out.Total = rows;
  return out;
}

// Counts all matches of a category, whatever the page. ReferenceSearch needs this to know how much
// of the offset an empty page has used up.
std::int64_t ReferenceCount(const datastore::Stores& stores, const SearchInfo& request, const SearchNumbers& n,
                            std::string_view cati, ContentMatch how) {
  QueryParts parts = BuildQueryParts(request, n.bounds, how);
  parts.tables = Unindexed(parts.tables);
  std::vector<datastore::CountRow> count;
  stores.StoreOf(cati).CommonSelect(BuildCountSql(parts), parts.params, count);
  return count.empty() ? 0 : count.front().Total;
}

// Walks the chosen categories in their fixed order, filling one page across them, and stops as
// soon as the page is full or a category cannot tell its total. The order of catis has no
// influence.
FileInfoList ReferenceSearch(const SearchDeps& deps, const SearchInfo& request, const std::vector<std::string>& catis) {
  const bool has_content = !parseKeyword(request.Keyword).terms.empty();
  std::vector<std::string_view> chosen;
  // Static because chosen keeps views into these strings beyond the loop; kNine lives as long as
  // the program for the same reason.
  static const std::vector<std::string> kContent = {"commondoc", "otherdoc", "image"};
  for (const auto& c : has_content ? kContent : kNine)
    if (std::find(catis.begin(), catis.end(), c) != catis.end()) chosen.push_back(c);
  FileInfoList result;
  if (chosen.empty()) return result;
  // Looks at the categories asked for, not those left after the content filter. A content request
  // for one category therefore takes the summing path below, and so does a request for three of
  // which one remains.
  const bool single = !has_content && catis.size() == 1;
  const ContentMatch how = request.SearchSource == 0 ? ContentMatch::kFullText : ContentMatch::kSubstring;
  const SearchNumbers n = *ParseSearchNumbers(request, deps.max_count);
  const std::int64_t abstract_size = deps.setup.GetSetup().AbstractSize;
  const std::int64_t wanted = n.page.count;
  std::int64_t skip = n.page.from;
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    // Asks for what the page still lacks. With 20 wanted and 15 kept so far, the next category is
    // asked for 5.
    const SearchPage page{skip, wanted - static_cast<std::int64_t>(result.FileInfos.size())};
    FileInfoList got = ReferenceOneCati(deps.stores, request, n, page, abstract_size, chosen[i], how);
    const std::size_t fetched = got.FileInfos.size();
    // The offset counts matches across categories. With an offset of 20 and 8 matches in the first
    // category, its page is empty, 8 is subtracted, and the next category starts at 12. Once a
    // category returns rows the offset is used up, and later ones start at 0. After the last
    // category no count is needed.
    if (skip > 0) {
      if (fetched > 0) {
        skip = 0;
      } else if (i + 1 < chosen.size()) {
        skip = std::max<std::int64_t>(0, skip - ReferenceCount(deps.stores, request, n, chosen[i], how));
      }
    }
    // Merging follows the fetch, so a page may end up with fewer rows than were read. The offset
    // above depends on the rows fetched, the room left on the page on the rows kept.
    auto kept = RemoveDuplicate(std::move(got.FileInfos), request.MergeDuplicate, chosen[i]);
    const auto kept_rows = static_cast<std::int64_t>(kept.size());
    result.FileInfos.insert(result.FileInfos.end(), kept.begin(), kept.end());
    if (single) {
      // When the total equals the rows fetched, the page holds all that was counted, and the total
      // follows the merge: 20 fetched and 17 kept give 17. A larger total, say 130 with 20
      // fetched, is reported unmerged.
      result.Total = got.Total == static_cast<std::int64_t>(fetched) ? kept_rows : got.Total;
      return result;
    }
    // A full page of content matches ends the search here, even if merging has left room on the
    // page.
    if (got.Total == -1) {
      result.Total = -1;
      return result;
    }
    sum += kept_rows;
    // The page is full, so later categories are not read and the total is unknown. With 20 wanted,
    // 12 and then 8 kept rows end it here, and this holds for the last category too.
    if (sum >= wanted) {
      result.Total = -1;
      return result;
    }
  }
  // Reached only when the categories together could not fill the page; the total is then the
  // number of rows on it.
  result.Total = sum;
  return result;
}

// ---- the generated index.

const std::vector<std::string> kWords = {"report", "budget", "plan", "notes", "draft", "Final", "invoice", "a_b%"};
// A file name joins two of these with nothing between them, while a generated text puts a Latin
// word between any two. A phrase running over two pairs can thus occur in generated names but not
// in generated texts.
const std::vector<std::string> kHan = {"会议", "预算", "报告", "项目", "合同", "设计"};
const std::vector<std::string> kTop = {"Documents", "Projects", "工作", "资料", "Work"};

// Fills the nine categories with generated rows plus a few planted ones that are hard to match.
// Searches through both paths read the same stores, so a difference in replies comes from the
// search and not from the data.
class EquivalenceTest : public SearchStoresTest {
 protected:
  void SetUp() override {
    SearchStoresTest::SetUp();
    if (HasFatalFailure()) return;
    // The name lists and text ids are read before any row goes in, so every search below may
    // take the paths that rely on them.
    for (const auto& cati : kNine) stores_->StoreOf(cati).WaitNameListRead();
    // The fixed seed gives one build the same rows on each run, so a mismatch can be repeated.
    // Adding, removing or moving a pick call changes all the rows after it.
    std::mt19937 random(7);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    int serial = 0;
    for (const auto& cati : kNine) {
      std::vector<datastore::CommonSQL> batch;
      const int rows = cati == "commondoc" ? 500 : 150;
      // serial runs on across the categories and is part of each generated name, so no two
      // generated ids are equal.
      for (int i = 0; i < rows; ++i, ++serial) {
        const std::string folder =
            fmt::format("/home/u/{}/{}{}", kTop[pick(kTop.size())], kWords[pick(kWords.size())], pick(5));
        const std::string name = pick(3) == 0 ? fmt::format("{}{}_{}.txt", kHan[pick(kHan.size())],
                                                            kHan[pick(kHan.size())], serial)
                                              : fmt::format("{}-{}_{}.doc", kWords[pick(kWords.size())],
                                                            kWords[pick(kWords.size())], serial);
        const std::string id = folder + "/" + name;
        // Few distinct times, so that order among equal times matters.
        const std::int64_t time = 1000 + static_cast<std::int64_t>(pick(60));
        const bool dup = pick(6) == 0;
        // With only eight digests, rows often share one and the merge has groups to work on: about
        // 83 of the 500 rows in commondoc are flagged, some ten to a digest. The others have an
        // empty digest and the flag 0.
        const std::string md5 = dup ? fmt::format("{:032x}", pick(8)) : "";
        const std::int64_t status = static_cast<std::int64_t>(pick(5));
        batch.push_back({"insert into t_file(id, file_name, modify_time, size, ext, md5, content_status, duplicate, "
                         "tags) values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         {id, name, time, static_cast<std::int64_t>(pick(1000)), pick(2) ? "doc" : "txt", md5, status,
                          std::int64_t{dup ? 1 : 0}, pick(4) == 0 ? "red,blue" : ""}});
        // About half the files in the three content categories get a text, so a search meets rows
        // with and without one. With 12 draws a given Latin word is in roughly 80 percent of the
        // texts and a given Han pair in 89, which makes single terms common.
        if ((cati == "commondoc" || cati == "otherdoc" || cati == "image") && pick(2) == 0) {
          std::string text;
          for (int w = 0; w < 12; ++w) text += kWords[pick(kWords.size())] + " " + kHan[pick(kHan.size())] + " ";
          batch.push_back({"insert into t_content(id, content) values (?, ?)", {id, text}});
        }
      }
      // Rows whose texts LIKE may read otherwise than their bytes.
      batch.push_back({"insert into t_file(id, file_name, modify_time, size, ext) values (?, ?, ?, 1, 'doc')",
                       {"/home/u/Work/\xffreport.doc", "\xffreport.doc", std::int64_t{1030}}});
      // Texts LIKE may read otherwise than their bytes: not well-formed UTF-8, a NUL before a
      // match, upper-case letters.
      batch.push_back({"insert into t_content(id, content) values (?, ?)",
                       {"/home/u/Work/\xffreport.doc", std::string("\xe9\xa2 BUDGET \xff\x84\xe9\xa2\x84\xe7\xae\x97\xa0 预算报告\x80")}});
      // The explicit length keeps the part after the NUL, where a string built from the bare
      // literal would end. sizeof also counts the closing terminator, hence the minus one.
      batch.push_back({"insert into t_content(id, content) values (?, ?)",
                       {"/home/u/Projects/shown-elsewhere.doc", std::string("before\0 nul budget 预算", sizeof("before\0 nul budget 预算") - 1)}});
      // The stored name is not the last part of the id, so a name term must be matched with
      // file_name; taking the name from the path would miss REPORT here.
      batch.push_back({"insert into t_file(id, file_name, modify_time, size, ext) values (?, ?, ?, 1, 'doc')",
                       {"/home/u/Projects/shown-elsewhere.doc", "REPORT.doc", std::int64_t{1031}}});
      // LIKE reads an overlong form of 预 as 预 and a stray continuation byte as ©.
      batch.push_back({"insert into t_file(id, file_name, modify_time, size, ext) values (?, ?, ?, 1, 'doc')",
                       {"/home/u/工作/odd.doc", "odd.doc", std::int64_t{1032}}});
      // The terms overlong_han and stray_byte of the substring test aim at this text. The lone
      // byte is not the two-byte UTF-8 form of the sign searched for, so a plain comparison of
      // bytes would miss it.
      batch.push_back({"insert into t_content(id, content) values (?, ?)",
                       {"/home/u/工作/odd.doc", std::string("\xf0\x89\xa2\x84\xe7\xae\x97报告 \xa9 预算 REPORT")}});
      Store(cati).BatchRun(batch);
      // Searches read the name list once it is read, and follow the batches after it.
      Store(cati).WaitNameListRead();
    }
  }

  // Renames, moves, deletes and upserts after the lists were read, in batches and alone.
  void ChangeRows() {
    // The three statements overlap on purpose-free arithmetic alone: internal_id 6 is both moved
    // and renamed, and 51 is moved, renamed and then deleted. The rename keeps the folder by
    // cutting the old name off the id; SQLite evaluates both right-hand sides with the old row, so
    // /w/plan_7.doc loses its last 10 characters and becomes /w/renamed-plan_7.doc.
    for (const auto& cati : kNine) {
      auto& store = Store(cati);
      store.BatchRun({{"update t_file set id = replace(id, '/Projects/', '/Moved/') where internal_id % 3 = 0", {}},
                      {"update t_file set file_name = 'renamed-' || file_name, id = substr(id, 1, length(id) - "
                       "length(file_name)) || 'renamed-' || file_name where internal_id % 5 = 1",
                       {}},
                      {"delete from t_file where internal_id % 7 = 2", {}}});
      // Runs outside the batch, so the name lists have to follow this way of writing too. Its time
      // lies inside the generated range of 1000 to 1059, which places the row among the others and
      // not at an end.
      store.CommonRun("insert into t_file(id, file_name, modify_time, size, ext) values (?, ?, 1050, 5, 'doc') "
                      "on conflict(id) do update set file_name = excluded.file_name",
                      {"/home/u/Work/late-budget.doc", "late-budget.doc"});
    }
  }
};

// Puts the total and all rows, in order, into one text. A single comparison then covers total,
// order and the fields written to JSON, and a mismatch prints as a readable difference.
std::string Reply(const FileInfoList& list) {
  std::string out = fmt::format("total {}\n", list.Total);
  for (const auto& f : list.FileInfos) out += fields::DumpJson(fields::ToJson(f)) + "\n";
  return out;
}

// A named change to a request, used both for search terms and for filters.
struct Kind {
  std::string name;
  std::function<void(SearchInfo&)> set;
};

// Every request of terms x filters x category sets x pages; returns how many were compared.
int CompareAll(const SearchDeps& deps, const std::vector<Kind>& terms) {
  // Filters and terms set different fields. This must stay so: a filter is applied after the term
  // and would silently replace a field they shared.
  const std::vector<Kind> filters = {
      {"no_filter", [](SearchInfo&) {}},
      {"ext", [](SearchInfo& r) { r.FileExts = {"txt"}; }},
      {"time", [](SearchInfo& r) { r.MinModifyTime = "1010"; r.MaxModifyTime = "1040"; }},
      {"size", [](SearchInfo& r) { r.MinSize = "100"; r.MaxSize = "700"; }},
      {"tag", [](SearchInfo& r) { r.Tag = "blue"; }},
      {"dirs", [](SearchInfo& r) { r.Dirs = {"/home/u/Work", "/home/u/工作/"}; }},
      {"duplicate", [](SearchInfo& r) { r.Duplicate = "1"; }},
      {"content_done", [](SearchInfo& r) { r.ContentFail = "0"; }},
      {"content_failed", [](SearchInfo& r) { r.ContentFail = "1"; }},
      {"ocr_done", [](SearchInfo& r) { r.OcrDone = true; }},
      {"merged", [](SearchInfo& r) { r.MergeDuplicate = "1"; }},
  };
  // Covers all categories, a single one with and without content in its rows' usual role, and
  // mixes. For a content term the fourth set shrinks to otherdoc, though it still counts as a
  // request for several categories.
  const std::vector<std::vector<std::string>> category_sets = {
      kNine, {"commondoc"}, {"image"}, {"otherdoc", "audio", "folder"}, {"commondoc", "image"}};
  // Covers the default page, two later pages, and an offset that crosses categories. With the rows
  // inserted above and no term or filter, 900 passes the 503 of commondoc and the 153 each of
  // otherdoc and audio, and starts video at 91.
  const std::vector<std::pair<std::string, std::string>> pages = {{"", ""}, {"20", "20"}, {"40", "20"},
                                                                  {"900", "50"}};
  int compared = 0;
  for (const auto& term : terms)
    for (const auto& filter : filters)
      for (const auto& catis : category_sets)
        for (const auto& [from, count] : pages) {
          SearchInfo request;
          term.set(request);
          filter.set(request);
          request.From = from;
          request.Count = count;
          // Each search gets its own request, so nothing one of them does to it can reach the
          // other.
          SearchInfo copy = request;
          const FileInfoList want = ReferenceSearch(deps, copy, catis);
          const FileInfoList got = ComplexSearch(deps, request, catis);
          EXPECT_EQ(Reply(got), Reply(want)) << term.name << " / " << filter.name << " / " << catis.size()
                                             << " categories (" << catis.front() << ") / from " << from << " count "
                                             << count;
          ++compared;
          // Stops at the first mismatch, since one fault could otherwise print thousands of
          // replies. HasFailure looks at the whole test, so after a failure a further call returns
          // after one comparison.
          if (::testing::Test::HasFailure()) return compared;
        }
  return compared;
}

TEST_F(EquivalenceTest, EveryKindOfRequestGivesTheSameReply) {
  // One term is compared 11 x 5 x 4 = 220 times, so these 28 give 6160 comparisons. Terms that
  // match nothing are included because empty replies must agree as well.
  const std::vector<Kind> terms = {
      {"none", [](SearchInfo&) {}},
      {"name_1_latin", [](SearchInfo& r) { r.FileName = "p"; }},
      {"name_2_han", [](SearchInfo& r) { r.FileName = "预算"; }},
      {"name_1_han", [](SearchInfo& r) { r.FileName = "会"; }},
      {"name_many_common", [](SearchInfo& r) { r.FileName = "report"; }},
      {"name_case", [](SearchInfo& r) { r.FileName = "FINAL"; }},
      {"name_rare", [](SearchInfo& r) { r.FileName = "no-such"; }},
      {"name_uncommon", [](SearchInfo& r) { r.FileName = "invoice-final_1"; }},
      {"name_or_bar", [](SearchInfo& r) { r.FileName = "draft|会议"; }},
      {"name_literal_wildcards", [](SearchInfo& r) { r.FileName = "a_b%"; }},
      {"name_and", [](SearchInfo& r) { r.FileName = "report plan"; }},
      {"name_or", [](SearchInfo& r) { r.FileName = "report or 预算"; }},
      {"folder_common", [](SearchInfo& r) { r.FolderKeyword = "Projects"; }},
      {"folder_han", [](SearchInfo& r) { r.FolderKeyword = "工作"; }},
      {"folder_2", [](SearchInfo& r) { r.FolderKeyword = "pl"; }},
      {"folder_or", [](SearchInfo& r) { r.FolderKeyword = "Work or 资料"; }},
      {"folder_or_bar", [](SearchInfo& r) { r.FolderKeyword = "work|资料"; }},
      {"folder_rare", [](SearchInfo& r) { r.FolderKeyword = "no-such-folder"; }},
      {"folder_case", [](SearchInfo& r) { r.FolderKeyword = "projects/plan"; }},
      {"folder_and_name", [](SearchInfo& r) { r.FolderKeyword = "Documents"; r.FileName = "draft"; }},
      {"content_latin", [](SearchInfo& r) { r.Keyword = "budget"; }},
      {"content_han", [](SearchInfo& r) { r.Keyword = "预算"; }},
      {"content_and", [](SearchInfo& r) { r.Keyword = "budget 合同"; }},
      {"content_or", [](SearchInfo& r) { r.Keyword = "invoice or 设计"; }},
      {"content_rare", [](SearchInfo& r) { r.Keyword = "nothinglikethis"; }},
      {"content_fragment", [](SearchInfo& r) { r.Keyword = "plan"; r.ShowAbstract = true; }},
      {"content_substring", [](SearchInfo& r) { r.Keyword = "报告"; r.SearchSource = 1; r.ShowAbstract = true; }},
      {"content_and_name", [](SearchInfo& r) { r.Keyword = "notes"; r.FileName = "draft"; }},
  };
  // The bound guards against a table that has shrunk unnoticed: four terms give only 880
  // comparisons, five give 1100. An early return after a mismatch falls below it too.
  EXPECT_GT(CompareAll(Deps(), terms), 1000);
}

// Reading a full-text page newest first gives the same replies as joining every match (which
// this index is too small for the match count to leave: the first test covers it).
TEST_F(EquivalenceTest, ContentRequestsGiveTheSameReplyReadEitherWay) {
  const std::vector<Kind> terms = {
      {"content_latin", [](SearchInfo& r) { r.Keyword = "budget"; }},
      {"content_han", [](SearchInfo& r) { r.Keyword = "预算"; }},
      {"content_and", [](SearchInfo& r) { r.Keyword = "budget 合同"; }},
      {"content_or", [](SearchInfo& r) { r.Keyword = "invoice|设计"; }},
      {"content_rare", [](SearchInfo& r) { r.Keyword = "nothinglikethis"; }},
      {"content_fragment", [](SearchInfo& r) { r.Keyword = "plan"; r.ShowAbstract = true; }},
      {"content_and_name", [](SearchInfo& r) { r.Keyword = "notes"; r.FileName = "draft"; }},
  };
  SearchDeps deps = Deps();
  // Forces the plan for ComplexSearch alone; the reference takes just the stores, the setup and
  // the maximum count from deps, so its replies do not depend on it.
  deps.full_text_plan = FullTextPlan::kNewestFirst;
  EXPECT_GT(CompareAll(deps, terms), 1000);
}

// A substring page reads t_file newest first or every text first; both give the replies of the
// reference, whatever share of the texts holds the terms.
TEST_F(EquivalenceTest, SubstringRequestsGiveTheSameReplyReadEitherWay) {
  // Builds the setter for one keyword. The keyword and flag are captured by value because the
  // setter is called long after this call has returned.
  auto substring = [](std::string keyword, bool fragment) {
    return [keyword, fragment](SearchInfo& r) {
      r.Keyword = keyword;
      r.SearchSource = 1;
      r.ShowAbstract = fragment;
    };
  };
  // Several terms aim at the planted texts: after_nul needs words behind the NUL, and overlong_han
  // is a phrase no generated text contains. In the mixed terms with a bar, one side matches
  // nothing, so the other has to supply the rows.
  const std::vector<Kind> terms = {
      {"latin_common", substring("budget", true)},
      {"latin_case", substring("BuDgEt", false)},
      {"han_common", substring("预算", true)},
      {"han_phrase", substring("预算 报告", false)},
      {"literal_wildcards", substring("a_b%", true)},
      {"and_mixed", substring("final 合同", true)},
      {"or_mixed", substring("invoice|设计", true)},
      {"rare", substring("nothinglikethis", true)},
      {"rare_han", substring("预算报告会议", false)},
      {"after_nul", substring("nul budget", true)},
      {"han_one", substring("预", false)},
      {"han_latin_mixed", substring("nothinglikethis|预算 Report", true)},
      {"wildcards_han", substring("nothinglikethis|a_b% 会议", true)},
      {"overlong_han", substring("预算报告", true)},
      {"stray_byte", substring("©", false)},
      {"with_name", [](SearchInfo& r) {
         r.Keyword = "notes";
         r.SearchSource = 1;
         r.FileName = "draft";
       }},
  };
  for (const SubstringPlan plan : {SubstringPlan::kNewestFirst, SubstringPlan::kTextsFirst}) {
    // Taken afresh for each plan, so that no setting carries over from the round before.
    SearchDeps deps = Deps();
    deps.substring_plan = plan;
    EXPECT_GT(CompareAll(deps, terms), 1000) << (plan == SubstringPlan::kNewestFirst ? "newest first" : "texts first");
  }
}

// The name lists follow renames, moves, deletes and upserts: the replies stay the same.
TEST_F(EquivalenceTest, NameAndFolderRequestsGiveTheSameReplyAfterRowsChange) {
  // The lists were read in SetUp and are not waited for again, so the searches below must see
  // these changes at once.
  ChangeRows();
  // Only rows whose internal_id divides by 3 leave /Projects/, so folder_gone still has rows to
  // find beside those that folder_moved looks for.
  const std::vector<Kind> terms = {
      {"name_common", [](SearchInfo& r) { r.FileName = "report"; }},
      {"name_renamed", [](SearchInfo& r) { r.FileName = "renamed-"; }},
      {"name_late", [](SearchInfo& r) { r.FileName = "late-budget"; }},
      {"name_or", [](SearchInfo& r) { r.FileName = "plan|预算"; }},
      {"folder_moved", [](SearchInfo& r) { r.FolderKeyword = "moved"; }},
      {"folder_gone", [](SearchInfo& r) { r.FolderKeyword = "/Projects/"; }},
      {"folder_and_name", [](SearchInfo& r) { r.FolderKeyword = "work"; r.FileName = "draft"; }},
  };
  EXPECT_GT(CompareAll(Deps(), terms), 1000);
}


}  // namespace
}  // namespace quorvel::service
