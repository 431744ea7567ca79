/*
 * Checks how files with the same content are merged on a result page, listed for a reference file,
 * and hashed on a bounded set of threads. The merge cases are plain tables of rows with no store
 * behind them. The listing tests write real files and index them, so a row and its file can be
 * made to disagree; their requests go through the fixture's Select, which turns a returned error
 * into a test failure and lets a thrown StoreError pass to the test. The DuplicateHashing tests
 * build small pools of their own and use promises to fix the order in which two threads meet.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <thread>

#include "search_fixture.h"
#include "service/duplicate.h"
#include "service/duplicate_merge.h"
#include "service/messages.h"
#include "util/base/error.h"
#include "util/fs/hash.h"

namespace quorvel::service {
namespace {

using bean::FileInfo;
using testing::Row;
using testing::SearchStoresTest;

// Sets the id and the fields the merge cases vary; the rest keep their defaults, so the category
// seen on a kept row must come from RemoveDuplicate.
FileInfo Info(const std::string& id, std::int64_t time, const std::string& md5, std::int64_t duplicate) {
  FileInfo f;
  f.Id = id;
  f.ModifyTime = time;
  f.Md5 = md5;
  f.Duplicate = duplicate;
  return f;
}

// One page of rows and the ids expected to survive, in order. The name also becomes the test's
// suffix, so it must be unique in its table and hold only letters, digits and underscores.
struct MergeCase {
  const char* name;
  std::vector<FileInfo> rows;
  std::string merge;
  std::vector<std::string> kept;
};

// googletest finds this overload through the argument's namespace and prints the case name in
// place of a dump of bytes.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class RemoveDuplicateTest : public ::testing::TestWithParam<MergeCase> {};

// Comparing the ids as a vector checks their order too: survivors keep their place on the page and
// are not sorted by time or grouped by digest.
TEST_P(RemoveDuplicateTest, KeepsTheNewestOfEachGroupAndStampsTheCategory) {
  const auto kept = RemoveDuplicate(GetParam().rows, GetParam().merge, "video");
  std::vector<std::string> ids;
  for (const auto& f : kept) {
    ids.push_back(f.Id);
    EXPECT_EQ(f.FileCati, "video");
    EXPECT_EQ(f.DupRemove, "");
  }
  EXPECT_EQ(ids, GetParam().kept);
}

// Worked case groups_apart_keep_page_order: digest x has a at 5 and c at 7, so c stays; y has b at
// 9 and e at 2, so b stays; d has no digest and f is alone in z. Read in page order that leaves b,
// c, d, f. In first_of_the_newest b and c tie at 30, and the one that comes first wins.
INSTANTIATE_TEST_SUITE_P(
    Table, RemoveDuplicateTest,
    ::testing::Values(
        MergeCase{"first_of_the_newest",
                  {Info("a", 10, "m", 1), Info("b", 30, "m", 1), Info("c", 30, "m", 1)},
                  "1",
                  {"b"}},
        MergeCase{"no_merge_keeps_all",
                  {Info("a", 10, "m", 1), Info("b", 30, "m", 1)},
                  "0",
                  {"a", "b"}},
        MergeCase{"unflagged_rows_never_merge",
                  {Info("a", 10, "m", 0), Info("b", 30, "m", 0)},
                  "1",
                  {"a", "b"}},
        MergeCase{"empty_digest_never_merges",
                  {Info("a", 10, "", 1), Info("b", 30, "", 1)},
                  "1",
                  {"a", "b"}},
        MergeCase{"groups_apart_keep_page_order",
                  {Info("a", 5, "x", 1), Info("b", 9, "y", 1), Info("c", 7, "x", 1), Info("d", 1, "", 0),
                   Info("e", 2, "y", 1), Info("f", 3, "z", 1)},
                  "1",
                  {"b", "c", "d", "f"}},
        MergeCase{"empty_page", {}, "1", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Real files, indexed with the digests they had at the last run.
class SelectDuplicateTest : public SearchStoresTest {
 protected:
  void SetUp() override {
    SearchStoresTest::SetUp();
    // A fatal failure in the base SetUp returns from that function only, so it has to be asked for
    // here before the directory and the stores are used.
    if (HasFatalFailure()) return;
    files_ = dir_ + "/files";
    std::filesystem::create_directories(files_);
    md5_ = Index("ref.txt", "same text", 10);
    Index("copy1.txt", "same text", 40);
    Index("copy2.doc", "same text", 30);
    Index("copy_3.txt", "same text", 20);
    Index("edited.txt", "same text", 50);
    // Written after Index, so the row keeps the digest of "same text" while the file no longer
    // holds it. A lookup by digest finds the row; only hashing the file again can rule it out.
    Write("edited.txt", "edited since the last run");
    Index("other.txt", "different", 60);
  }

  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text has left its buffer
    // before anything hashes the file. An existing file is truncated first.
    std::ofstream(files_ + "/" + name, std::ios::binary) << text;
  }

  // Writes the file and its row, with the digest of its text now.
  std::string Index(const std::string& name, const std::string& text, std::int64_t time) {
    Write(name, text);
    const std::string id = files_ + "/" + name;
    auto md5 = fs::HashFileMd5(id);
    EXPECT_TRUE(md5);
    // The extension is what follows the last dot: copy2.doc gives doc. For a name without a dot
    // rfind gives npos, npos + 1 wraps to 0, and the whole name is taken.
    Add("commondoc", {id, time, static_cast<std::int64_t>(text.size()),
                      name.substr(name.rfind('.') + 1), *md5, 1, 1});
    return *md5;
  }

  DuplicateSearchInfo Request() const {
    DuplicateSearchInfo r;
    r.Id = files_ + "/ref.txt";
    r.Count = "100";
    r.From = "0";
    return r;
  }

  // The listing of the category, with the test's hashing threads and page maximum.
  std::optional<std::vector<FileInfo>> Select(const DuplicateSearchInfo& r, std::string_view cati = "commondoc",
                                              const StopCheck& gone = {}) {
    // There are two ways to get nullopt. A request that succeeds without a list returns it
    // quietly, while an error also records a failure, so a test that expects nullopt cannot pass
    // on an error.
    auto got = SelectDuplicate({*stores_, hashing_, max_count_}, cati, r, gone);
    if (!got) {
      ADD_FAILURE() << got.error().text;
      return std::nullopt;
    }
    return *got;
  }

  // A sparse file of that size, all holes: reading it costs time, not disk.
  std::string Sparse(const std::string& name, off_t size) {
    const std::string path = files_ + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return path;
  }

  // A missing list and an empty one both give no names, so a test that must tell them apart has to
  // look at the optional itself. Inside the fixture's tests this method hides the alias Names
  // declared below, which is why they spell out the vector type.
  std::vector<std::string> Names(const std::optional<std::vector<FileInfo>>& rows) const {
    std::vector<std::string> names;
    if (rows) for (const auto& f : *rows) names.push_back(f.FileName);
    return names;
  }

  std::string files_;
  std::string md5_;
  DuplicateHashing hashing_;
  // Select reads this on each call, so a test may lower it before its first request.
  std::int64_t max_count_ = kSearchMaxCountDefault;
};

using Names = std::vector<std::string>;

TEST_F(SelectDuplicateTest, ListsTheOtherFilesThatStillHaveTheSameContent) {
  auto got = Select(Request());
  ASSERT_TRUE(got);
  // The request names no sort field, so the order is left open. The reference itself, other.txt
  // with its own digest and the edited file must all be absent.
  EXPECT_THAT(Names(got), ::testing::UnorderedElementsAre("copy1.txt", "copy2.doc", "copy_3.txt"));
  for (const auto& f : *got) {
    EXPECT_EQ(f.FileCati, "commondoc");
    EXPECT_EQ(f.Md5, md5_);
  }
}

// Whatever a request names, only a file the category holds is read: any other id gets no list
// and not one chunk of it is hashed (the stop check, asked before every chunk, is never asked).
TEST_F(SelectDuplicateTest, NeverHashesAnIdThatIsNoRowOfTheCategory) {
  Write("unindexed.txt", "same text");
  // The unindexed file has the reference's text, so it would get a list if it were hashed. The id
  // with dots normalises to an indexed path and would be accepted if ids were cleaned before the
  // lookup.
  const struct {
    const char* label;
    std::string id;
    std::string cati;
  } cases[] = {
      {"not indexed, same content", files_ + "/unindexed.txt", "commondoc"},
      {"1 TiB sparse file, not indexed", Sparse("huge.bin", off_t{1} << 40), "commondoc"},
      {"unclean spelling of an indexed file", files_ + "/./sub/../ref.txt", "commondoc"},
      {"indexed in another category", files_ + "/ref.txt", "otherdoc"},
      {"a file of the system", "/etc/passwd", "commondoc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DuplicateSearchInfo r = Request();
    r.Id = c.id;
    int asked = 0;
    // The comma expression counts the call and then yields false, so the check itself never ends
    // the hashing.
    EXPECT_EQ(Select(r, c.cati, [&] { return ++asked, false; }), std::nullopt);
    EXPECT_EQ(asked, 0);
  }
}

TEST_F(SelectDuplicateTest, AnIndexedFifoOrFolderIsNotRead) {
  const std::string fifo = files_ + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Both rows exist in the category and carry the digest of the copies, so the lookup succeeds and
  // the refusal has to come from the kind of file.
  Add("commondoc", {fifo, 5, 0, "", md5_, 1, 1});
  Add("commondoc", {files_, 5, 0, "", md5_, 1, 1});
  for (const std::string& id : {fifo, files_}) {
    DuplicateSearchInfo r = Request();
    r.Id = id;
    EXPECT_EQ(Select(r), std::nullopt) << id;  // a FIFO without a writer would block a read for ever
  }
}

TEST_F(SelectDuplicateTest, ACountAboveTheMaximumListsTheMaximum) {
  max_count_ = 2;
  // The copies have times 40, 30 and 20, so the two newest are copy1.txt and copy2.doc. The third
  // count does not fit in 32 bits, and a negative count also means the maximum.
  for (const char* count : {"3", "100", "99999999999", "-1"}) {
    DuplicateSearchInfo r = Request();
    r.SortField = "modify_time";
    r.SortOrder = "desc";
    r.FileName = "copy";  // the edited file would take a place and then be left out
    r.Count = count;
    EXPECT_EQ(Names(Select(r)), (std::vector<std::string>{"copy1.txt", "copy2.doc"})) << count;
  }
  // A count below the maximum is kept. Without a sort order the listing ascends, so the single row
  // is the oldest copy, at time 20.
  DuplicateSearchInfo one = Request();
  one.SortField = "modify_time";
  one.FileName = "copy";
  one.Count = "1";
  EXPECT_EQ(Names(Select(one)), std::vector<std::string>{"copy_3.txt"});
}

// A client that goes away ends the hashing of a large file between two chunks.
TEST_F(SelectDuplicateTest, StopsHashingOnceTheClientHasGone) {
  const std::string big = Sparse("big.bin", off_t{64} << 30);
  Add("commondoc", {big, 5, off_t{64} << 30, "bin", "some digest", 1, 1});
  DuplicateSearchInfo r = Request();
  r.Id = big;
  int asked = 0;
  // The check answers false, false, true. Exactly three calls show that nothing was asked after
  // the true; a hash that ignored it would go on through 64 GiB.
  EXPECT_EQ(Select(r, "commondoc", [&] { return ++asked >= 3; }), std::nullopt);
  EXPECT_EQ(asked, 3);
}

TEST(DuplicateHashingTest, RefusesAtOnceWhenEveryThreadIsTakenAndTheQueueFull) {
  DuplicateHashing hashing({.threads = 1, .queue = 0});
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Run returns only after its work has ended, so the call that occupies the pool needs a thread
  // of its own.
  std::thread first([&] {
    EXPECT_TRUE(hashing.Run(
        [&](const StopCheck&) {
          started.set_value();
          released.wait();
        },
        {}));
  });
  // Without this wait the second Run could reach the pool first and take the free thread.
  started.get_future().wait();
  bool ran = false;
  const Expected<void> second = hashing.Run([&](const StopCheck&) { ran = true; }, {});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text, msg::kHashingBusy);
  EXPECT_FALSE(ran);
  release.set_value();
  first.join();
  // The thread is free again.
  EXPECT_TRUE(hashing.Run([&](const StopCheck&) { ran = true; }, {}));
  EXPECT_TRUE(ran);
}

TEST(DuplicateHashingTest, HandsBackTheWorksFailureAndRefusesWithoutThreads) {
  DuplicateHashing hashing({.threads = 2, .queue = 1});
  // The exception is thrown on a pool thread and must reach the caller of Run with its type kept.
  EXPECT_THROW(hashing.Run([](const StopCheck&) { throw StoreError("no such table"); }, {}), StoreError);
  // An empty stop check still gives the work something it can call, and that answers false; a
  // given one is passed through.
  EXPECT_TRUE(hashing.Run([](const StopCheck& stop) { EXPECT_FALSE(stop()); }, {}));
  EXPECT_TRUE(hashing.Run([](const StopCheck& stop) { EXPECT_TRUE(stop()); }, [] { return true; }));

  // With no thread to take the work, a free place in the queue must not make Run accept it and
  // wait for ever.
  DuplicateHashing none({.threads = 0, .queue = 4});
  EXPECT_FALSE(none.Run([](const StopCheck&) {}, {}));
}

struct ListingCase {
  const char* name;
  std::function<void(DuplicateSearchInfo&)> set;
  Names names;  // in this order
};

void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

// The fixture is not a parameterised one, so the parameter comes in through a second base.
class ListingCaseTest : public SelectDuplicateTest, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(ListingCaseTest, FiltersOrdersAndPages) {
  DuplicateSearchInfo r = Request();
  GetParam().set(r);
  EXPECT_EQ(Names(Select(r)), GetParam().names);
}

// In name_wildcard the underscore stands for any one character: "y1." in copy1.txt and "y2." in
// copy2.doc match, while copy_3.txt has "y_3" with no dot in third place.
INSTANTIATE_TEST_SUITE_P(
    Table, ListingCaseTest,
    ::testing::Values(
        ListingCase{"newest_first",
                    [](auto& r) {
                      r.SortField = "modify_time";
                      r.SortOrder = "DESC";
                    },
                    {"copy1.txt", "copy2.doc", "copy_3.txt"}},
        ListingCase{"ascending_by_default", [](auto& r) { r.SortField = "modify_time"; },
                    {"copy_3.txt", "copy2.doc", "copy1.txt"}},
        ListingCase{"by_name_asc",
                    [](auto& r) {
                      // Digits sort before the underscore in byte order, so copy_3.txt comes last.
                      r.SortField = "file_name";
                      r.SortOrder = "Asc";
                    },
                    {"copy1.txt", "copy2.doc", "copy_3.txt"}},
        ListingCase{"paged",
                    [](auto& r) {
                      r.SortField = "modify_time";
                      // In ascending time the copies are copy_3.txt, copy2.doc, copy1.txt;
                      // skipping one and taking one leaves copy2.doc.
                      r.From = "1";
                      r.Count = "1";
                    },
                    {"copy2.doc"}},
        ListingCase{"name_wildcard", [](auto& r) { r.FileName = "y_."; }, {"copy1.txt", "copy2.doc"}},
        ListingCase{"types",
                    [](auto& r) {
                      r.FileExts = {"doc"};
                    },
                    {"copy2.doc"}},
        ListingCase{"time_range",
                    [](auto& r) {
                      r.SortField = "modify_time";
                      // Both bounds are inclusive: the copies at exactly 20 and 30 are listed, the
                      // one at 40 is not.
                      r.MinModifyTime = "20";
                      r.MaxModifyTime = "30";
                    },
                    {"copy_3.txt", "copy2.doc"}},
        // the edited file still carries the old digest in its row but is left out
        ListingCase{"edited_left_out", [](auto& r) { r.FileName = "edited"; }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectDuplicateTest, NoListWhenTheReferenceCannotBeHashedOrNothingMatches) {
  // indexed, then removed
  Add("commondoc", {files_ + "/gone.txt", 5, 9, "txt", md5_, 1, 1});
  DuplicateSearchInfo missing = Request();
  missing.Id = files_ + "/gone.txt";
  EXPECT_EQ(Select(missing), std::nullopt);

  // Here the folder has no row at all, unlike in the test of the indexed FIFO and folder.
  DuplicateSearchInfo folder = Request();
  folder.Id = files_;
  EXPECT_EQ(Select(folder), std::nullopt);

  // Hashing works for this file, but no other row shares its digest; the answer is then no list,
  // not an empty one.
  DuplicateSearchInfo unique = Request();
  unique.Id = files_ + "/other.txt";
  EXPECT_EQ(Select(unique), std::nullopt);
}

TEST_F(SelectDuplicateTest, AnUnknownCategoryIsAStoreFailure) {
  EXPECT_THROW(Select(Request(), "files"), StoreError);
}

struct RefusedCase {
  const char* name;
  std::function<void(DuplicateSearchInfo&)> set;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedListingTest : public SelectDuplicateTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedListingTest, IsAStoreFailure) {
  DuplicateSearchInfo r = Request();
  GetParam().set(r);
  EXPECT_THROW(Select(r), StoreError);
  EXPECT_FALSE(ErrorLogLines().empty());
}

// Request() is valid, so what a case sets is the sole cause of the refusal. Empty numbers are not
// replaced by defaults here, and a plain word such as content is refused as a sort field too.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedListingTest,
    ::testing::Values(RefusedCase{"no_from", [](auto& r) { r.From = ""; }},
                      RefusedCase{"no_count", [](auto& r) { r.Count = ""; }},
                      RefusedCase{"count_word", [](auto& r) { r.Count = "all"; }},
                      RefusedCase{"sort_by_expression", [](auto& r) { r.SortField = "size; drop table t_file"; }},
                      RefusedCase{"sort_by_unknown_column", [](auto& r) { r.SortField = "content"; }},
                      RefusedCase{"sort_order_other", [](auto& r) {
                                    // A sort field that is accepted, so that the order text is
                                    // what gets refused.
                                    r.SortField = "size";
                                    r.SortOrder = "desc, id";
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::service
